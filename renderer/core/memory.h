// The renderer's allocator for shaders: zero-filled blocks with a live count, so leaks show.
#pragma once

#include <cstddef>

namespace stand_in {

void* allocate(size_t size);
void* reallocate(void* block, size_t size); // growth is zero-filled
// False (and nothing freed) when the pointer is not a live block of this allocator.
bool release(void* block);
long live_allocations();
size_t live_bytes();

} // namespace stand_in
