// Rows put straight into a block in memory and written to the file a block at a time: a writer
// makes few large writes and handles each byte once. The block holds at least one row, so a
// row never has to be split.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "output_file.h"

class RowBlocks {
  public:
    // Room for pieces of up to `largest_piece` bytes; `total` is what the whole file will take
    // at most, so that a small file gets a small block. Throws std::bad_alloc.
    RowBlocks(OutputFile& file, size_t largest_piece, uint64_t total);

    // Room for `size` bytes (at most largest_piece) at the end of the block, the full block
    // written out first when they do not fit; null when that write failed.
    uint8_t* room(size_t size);
    // The first `size` bytes of the room are put.
    void put(size_t size) { used_ += size; }
    // Copies `size` bytes in.
    bool append(const void* data, size_t size);
    // Writes what the block holds.
    bool flush();

  private:
    OutputFile& file_;
    std::unique_ptr<uint8_t[]> block_;
    size_t capacity_ = 0;
    size_t used_ = 0;
};
