// A small library that writes SGI image files: magic 474, a 512-byte big-endian header, then
// verbatim channel planes or run-length rows with row-start and row-size tables. Its failures are
// reported on standard error, each message beginning with the operation's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "output_file.h"

constexpr uint16_t sgi_magic = 474;
constexpr size_t sgi_header_size = 512;

// Storage byte (1 run-length, 0 verbatim) and bytes per value, as the 16-bit type of `iopen`.
inline uint16_t sgi_type(bool run_length, int bytes) {
    return static_cast<uint16_t>((run_length ? 0x100 : 0) | bytes);
}
inline bool sgi_run_length(uint16_t type) {
    return (type & 0xFF00) == 0x0100;
}
inline bool sgi_verbatim(uint16_t type) {
    return (type & 0xFF00) == 0;
}
inline int sgi_bytes(uint16_t type) {
    return type & 0x00FF;
}

// Bytes of consecutive rows waiting to be written from `offset` on.
struct SgiPendingRows {
    uint64_t offset = 0;
    size_t size = 0;
    std::unique_ptr<uint8_t[]> bytes; // left as the allocator gives it: every byte is put first
    size_t capacity = 0;              // fixed when the image is opened
    bool row_open = false;            // stored_row gave room that put_stored_row has not taken
};

struct SgiImage {
    // Header values.
    uint16_t magic = sgi_magic;
    uint16_t type = 0;
    uint16_t dimension = 0;
    uint16_t x_size = 0, y_size = 0, z_size = 0;
    uint32_t minimum = 0, maximum = 0;
    uint32_t waste = 0;
    char name[80] = {};
    uint32_t colour_map = 0;

    OutputFile file;
    bool writing = false;
    bool discard = false;      // the front end gave up: the file must not replace its target
    bool swap = true;          // header numbers, tables and 2-byte values are stored big-endian
    int x = 0, y = 0, z = 0;   // current row
    std::vector<uint8_t> work; // one encoded row
    bool position_known = false;
    uint64_t position = 0;   // of the file
    uint64_t row_offset = 0; // where the current row goes
    // Rows are gathered and written a block at a time: one block per channel plane for verbatim
    // files (a row's channels lie in different planes), one for run-length data.
    std::vector<SgiPendingRows> pending;
    uint64_t data_end = 0; // end of the run-length data
    std::vector<uint32_t> row_start;
    std::vector<int32_t> row_size;
};

SgiImage* iopen(const char* file_name, const char* mode, uint16_t type, int dimension, int x_size,
                int y_size, int z_size);
int putrow(SgiImage* image, const uint16_t* buffer, int y, int z);
// For verbatim images, the row as stored, put in place by the caller: where channel z of row y
// is stored (x_size values of sgi_bytes each, 2-byte values big-endian), in the block it is
// written from; null when the block could not be written out first. Rows of different channels
// may be open together; put_stored_row(image, z) then takes what was put there as the row, and
// refuses (-1) a channel without an open row. Failures are reported as putrow's.
uint8_t* stored_row(SgiImage* image, int y, int z);
int put_stored_row(SgiImage* image, int z);
// The same with the extremes of the values the caller stored in the row, found as it stored them
// (they may be those of all the row's channels: the header keeps one pair for the whole image);
// the row is then not read again for them.
int put_stored_row(SgiImage* image, int z, uint16_t lowest, uint16_t highest);
// Where channel z of row y goes: the next row put is placed there.
long long img_seek(SgiImage* image, int y, int z);
// Writes the rows still pending, header and tables, closes the file and releases the record: 0,
// or -1 on any failure, in which case the file does not replace its target.
int iclose(SgiImage* image);

// Encodes n values as run-length items of `item_size` bytes (1 or 2); returns the number of items,
// the end item included. `out` must hold 2n + 2 items.
size_t rle_compact(const uint16_t* values, int value_size, uint8_t* out, int item_size,
                   size_t count);
