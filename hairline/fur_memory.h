// The fur records' blocks: the renderer's memory, zero-filled here rather than trusting the
// allocator, with sizes checked before they reach the renderer's int.
#pragma once

#include <climits>
#include <cstddef>
#include <cstring>

#include "renderer.h"

// count zeroed elements, or none when the size does not fit or the renderer has no memory.
template <class T> T* fur_allocate(std::size_t count) {
    if (count == 0 || count > std::size_t(INT_MAX) / sizeof(T)) return nullptr;
    void* block = mi_mem_allocate(static_cast<int>(count * sizeof(T)));
    if (block) std::memset(block, 0, count * sizeof(T));
    return static_cast<T*>(block);
}

// The block grown from old_count to new_count elements, the new ones zeroed; none (the old block
// left as it is) when that fails.
template <class T> T* fur_grow(T* block, std::size_t old_count, std::size_t new_count) {
    if (new_count > std::size_t(INT_MAX) / sizeof(T)) return nullptr;
    void* grown = mi_mem_reallocate(block, static_cast<int>(new_count * sizeof(T)));
    if (grown && new_count > old_count)
        std::memset(static_cast<T*>(grown) + old_count, 0, (new_count - old_count) * sizeof(T));
    return static_cast<T*>(grown);
}

template <class T> void fur_release(T*& block) {
    if (block) mi_mem_release(block);
    block = nullptr;
}
