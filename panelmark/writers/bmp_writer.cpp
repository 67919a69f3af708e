// 24-bit Windows bitmaps: a 54-byte little-endian header without colour table, rows bottom first,
// pixels b, g, r, each row padded with zero bytes to a multiple of 4.
#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "output_file.h"
#include "row_blocks.h"
#include "writer_frame.h"

namespace {

constexpr size_t bmp_header_size = 54;
// The header with both sizes filled in: the file's size is known before its first row.
void make_bmp_header(uint8_t (&header)[bmp_header_size], size_t width, size_t height,
                     uint64_t file_size) {
    header[0] = 'B';
    header[1] = 'M';
    put_little32(header + 2, static_cast<uint32_t>(file_size));
    put_little32(header + 10, bmp_header_size);
    put_little32(header + 14, 40);
    put_little32(header + 18, static_cast<uint32_t>(width));
    put_little32(header + 22, static_cast<uint32_t>(height));
    put_little16(header + 26, 1);
    put_little16(header + 28, 24);
    put_little32(header + 34, static_cast<uint32_t>(file_size - bmp_header_size));
}

bool write_bmp(const WriterCall& call, const PictureSource<uint8_t>& source) {
    const uint64_t row_length = 4 * ((3 * uint64_t(source.width) + 3) / 4);
    const uint64_t file_size = bmp_header_size + row_length * source.height;
    if (file_size > UINT32_MAX) return false; // the size fields cannot hold it
    uint8_t header[bmp_header_size] = {};
    make_bmp_header(header, source.width, source.height, file_size);
    OutputFile file;
    if (!file.open(call.path, OutputFile::unbuffered)) return false;
    RowBlocks blocks(file, std::max<size_t>(bmp_header_size, row_length), file_size);
    if (!blocks.append(header, sizeof header)) return false;
    const size_t padding = row_length - 3 * source.width;
    for (size_t from_bottom = 0; from_bottom < source.height; ++from_bottom) {
        uint8_t* out = blocks.room(row_length);
        if (out == nullptr) return false;
        const size_t from_top = source.height - 1 - from_bottom;
        gather_row(source, from_top, out, 3, order_bgr, false, source.pixel_row_above(from_top));
        std::memset(out + 3 * source.width, 0, padding);
        blocks.put(row_length);
    }
    return blocks.flush() && file.finish();
}

} // namespace

int write_bmp_image(IMAGE_WRITER_ARGUMENTS) {
    return run_writer<uint8_t>(IMAGE_WRITER_CALL, {INT32_MAX, INT32_MAX, false}, write_bmp);
}
