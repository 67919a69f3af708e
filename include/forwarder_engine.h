// What the forwarders of both interface generations are built on: entries that keep a renderer
// function's address once it is found, in a module that the renderer may name again at any time.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <span>
#include <type_traits>

#include "module.h"

namespace forwarder_engine {

// The handle and the entries are single words, loaded and stored whole, without a lock. Handing
// over a handle and resolving are sequentially consistent, so that a resolution running while a
// new handle is given cannot leave the previous module's address behind.
static_assert(std::atomic<void*>::is_always_lock_free);
using Entry = std::atomic<void*>;

// Names the module in which every entry is looked up from now on, and empties every entry of the
// tables.
template <class... Tables>
void hand_over_module(std::atomic<ModuleHandle>& host_module, ModuleHandle module,
                      Tables&... tables) {
    host_module.store(module);
    auto empty = [](std::span<Entry> table) {
        for (Entry& entry : table)
            entry.store(nullptr);
    };
    (empty(tables), ...);
}

// Looks the name up in `module` and keeps what it finds in the entry; returns it (null when the
// name is missing).
inline void* look_up(const std::atomic<ModuleHandle>& host_module, ModuleHandle module,
                     Entry& entry, const char* name) {
    void* address = function_address(module, name);
    entry.store(address);
    // A new handle given meanwhile empties the entry after this store, or has been given before
    // the check below: then the address of the previous module must not stay in the entry.
    if (host_module.load() != module) {
        void* kept = address;
        entry.compare_exchange_strong(kept, nullptr);
    }
    return address;
}

// The kept address, or resolve(entry, name) when there is none: one load and one test after the
// first call.
template <class Function, class Resolve>
Function resolved(Entry& entry, const char* name, Resolve resolve) {
    void* address = entry.load(std::memory_order_acquire);
    if (address == nullptr) [[unlikely]]
        address = resolve(entry, name);
    return reinterpret_cast<Function>(address);
}

// What a forwarder returns when its name is missing: zero, or nothing.
template <class Result> Result no_result() {
    if constexpr (!std::is_void_v<Result>) return Result{};
}

// A message is formatted into this many bytes on the caller's stack, the terminating zero included.
constexpr std::size_t message_size = 1024;

} // namespace forwarder_engine

// Formats the forwarder's `format` and further arguments into `text`, cut at the buffer's end;
// an empty text when the format cannot be used.
#define FORWARDER_FORMAT_MESSAGE(text)                                                             \
    char text[forwarder_engine::message_size];                                                     \
    va_list args;                                                                                  \
    va_start(args, format);                                                                        \
    if (std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = '\0';                       \
    va_end(args);
