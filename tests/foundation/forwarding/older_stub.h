// What the older stub host module records and answers, shared by the stub and its tests: every
// argument as one word, and a result of its own for every name and stub.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

constexpr int stub_max_words = 10;
constexpr int stub_text_size = 4096; // more than a forwarder may pass, so a longer text would show

// The last call that reached the stub on the calling thread.
struct StubCall {
    const char* name;                    // null: none since the last stub_forget_last_call
    int identity;                        // which stub answered
    int word_count;                      // arguments received (a message's format and text aside)
    std::uint64_t words[stub_max_words]; // each as argument_word made it
    const char* format;                  // message functions: the format they were handed
    char text[stub_text_size];           // and the text it made of the further arguments
};

typedef const StubCall* (*StubLastCall)();
typedef void (*StubForgetLastCall)();
typedef long (*StubCallCount)(); // calls answered so far, on all threads

inline std::uint32_t name_hash(const char* name) {
    std::uint32_t hash = 2166136261u;
    for (; *name != '\0'; ++name)
        hash = (hash ^ static_cast<unsigned char>(*name)) * 16777619u;
    return hash;
}

// An argument as the stub records it: a pointer's address, a float's bits, an integer's value.
template <class T> std::uint64_t argument_word(T value) {
    static_assert(std::is_scalar_v<T> && !std::is_same_v<T, double>);
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<std::uintptr_t>(value);
    } else if constexpr (std::is_same_v<T, float>) {
        return std::bit_cast<std::uint32_t>(value);
    } else {
        return static_cast<std::uint64_t>(value);
    }
}

// What the stub of that identity returns from the function of that name; never zero.
template <class Result> Result stub_result(const char* name, int identity) {
    const std::uint32_t hash = name_hash(name) ^ (static_cast<std::uint32_t>(identity) * 40503u);
    if constexpr (std::is_void_v<Result>) {
        return;
    } else if constexpr (std::is_pointer_v<Result>) {
        return reinterpret_cast<Result>((static_cast<std::uintptr_t>(hash) << 4) + 16);
    } else if constexpr (std::is_floating_point_v<Result>) {
        return static_cast<Result>(hash % 100003) / 7 + static_cast<Result>(0.1);
    } else {
        return static_cast<Result>(hash % 1000003 + 1);
    }
}
