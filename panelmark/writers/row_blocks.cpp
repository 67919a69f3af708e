#include "row_blocks.h"

#include <algorithm>
#include <cstring>

namespace {

// Large enough that the system calls cost nothing beside the copying, small enough to stay in
// the processor's caches while it is filled and written.
constexpr size_t block_size = size_t(1) << 18;

} // namespace

RowBlocks::RowBlocks(OutputFile& file, size_t largest_piece, uint64_t total)
    : file_(file),
      capacity_(std::max<size_t>(largest_piece, size_t(std::min<uint64_t>(block_size, total)))) {
    block_.reset(new uint8_t[capacity_]);
}

uint8_t* RowBlocks::room(size_t size) {
    if (size > capacity_ - used_ && !flush()) return nullptr;
    return block_.get() + used_;
}

bool RowBlocks::append(const void* data, size_t size) {
    uint8_t* at = room(size);
    if (at == nullptr) return false;
    std::memcpy(at, data, size);
    put(size);
    return true;
}

bool RowBlocks::flush() {
    const bool written = file_.write(block_.get(), used_);
    used_ = 0;
    return written;
}
