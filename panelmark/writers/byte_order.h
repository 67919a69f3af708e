// Multi-byte numbers stored in a file's byte order, whatever the machine's.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

inline void put_big16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}
inline void put_big32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}
inline void put_little16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}
inline void put_little32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}
// Read as one 16-bit load, which the compiler turns into wide loads in a loop.
inline uint16_t get_big16(const uint8_t* at) {
    uint16_t stored;
    std::memcpy(&stored, at, sizeof stored);
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap16(stored);
    return stored;
}
inline uint32_t float_bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
