/*
 * Hands out zeroed blocks, each preceded by a Header with a mark and the size, and keeps running
 * totals of both. Callers see only the address after the header; reallocate and release step back
 * to it and check the mark before going on.
 */
#include "memory.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace stand_in {

namespace {

constexpr uint64_t live_mark = 0x4c495645424c4f43ull;  // marks a live block
constexpr uint64_t freed_mark = 0x4652454544424c4bull; // marks a released block

struct alignas(16) Header {
    uint64_t mark;
    size_t size;
};

std::atomic<long> live_count{0};
std::atomic<size_t> live_size{0};

Header* header_of(void* block) {
    return static_cast<Header*>(block) - 1;
}

} // namespace

void* allocate(size_t size) {
    auto* header = static_cast<Header*>(std::calloc(1, sizeof(Header) + size));
    if (!header) return nullptr;
    header->mark = live_mark;
    header->size = size;
    ++live_count;
    live_size += size;
    return header + 1;
}

void* reallocate(void* block, size_t size) {
    if (!block) return allocate(size);
    Header* old = header_of(block);
    if (old->mark != live_mark) return nullptr;
    const size_t old_size = old->size;
    auto* header = static_cast<Header*>(std::realloc(old, sizeof(Header) + size));
    // A failed realloc leaves the old block alive, so its header and the totals stay as they were.
    if (!header) return nullptr;
    // realloc leaves the added bytes undefined: growing from 16 to 40 clears bytes 16 to 39.
    if (size > old_size)
        std::memset(reinterpret_cast<char*>(header + 1) + old_size, 0, size - old_size);
    header->size = size;
    // Adding before subtracting keeps the unsigned total from dipping below zero.
    live_size += size;
    live_size -= old_size;
    return header + 1;
}

bool release(void* block) {
    if (!block) return true;
    Header* header = header_of(block);
    if (header->mark != live_mark) return false;
    header->mark = freed_mark;
    --live_count;
    live_size -= header->size;
    std::free(header);
    return true;
}

long live_allocations() {
    return live_count.load();
}

size_t live_bytes() {
    return live_size.load();
}

} // namespace stand_in
