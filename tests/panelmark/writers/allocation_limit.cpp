/*
 * Replaces the program's allocation operators with thin layers over std::malloc and std::free, and
 * compares each requested size with one process-wide atomic ceiling. An AllocationLimit object
 * lowers that ceiling while it lives. Direct calls of std::malloc pass by it.
 */
#include "allocation_limit.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t no_limit = ~std::size_t(0);
std::atomic<std::size_t> largest_allowed{no_limit};

void* allocate(std::size_t size) noexcept {
    if (size > largest_allowed.load(std::memory_order_relaxed)) return nullptr;
    // A new of zero bytes must give a non-null pointer, while malloc(0) may return null, which
    // allocate_or_throw would take for failure.
    return std::malloc(size == 0 ? 1 : size);
}

void* allocate_or_throw(std::size_t size) {
    if (void* block = allocate(size)) return block;
    throw std::bad_alloc();
}

} // namespace

AllocationLimit::AllocationLimit(std::size_t largest_bytes) {
    largest_allowed.store(largest_bytes);
}

AllocationLimit::~AllocationLimit() {
    // Back to no limit, not to the value before: limits do not nest, and the end of an inner one
    // lifts the outer one too.
    largest_allowed.store(no_limit);
}

// Every form that the default ones would pair with std::malloc and std::free, so that none mixes
// with a sanitizer's own.
void* operator new(std::size_t size) {
    return allocate_or_throw(size);
}
void* operator new[](std::size_t size) {
    return allocate_or_throw(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
