// 24-bit Windows bitmaps: a 54-byte little-endian header without colour table, rows bottom first,
// pixels b, g, r, each row padded with zero bytes to a multiple of 4.
#include <vector>

#include "byte_order.h"
#include "output_file.h"
#include "writer_frame.h"

namespace {

constexpr size_t bmp_header_size = 54;
constexpr uint64_t file_size_offset = 2;
constexpr uint64_t image_size_offset = 34;

bool write_bmp_header(OutputFile& file, size_t width, size_t height) {
    uint8_t header[bmp_header_size] = {'B', 'M'};
    put_little32(header + 10, bmp_header_size);
    put_little32(header + 14, 40);
    put_little32(header + 18, static_cast<uint32_t>(width));
    put_little32(header + 22, static_cast<uint32_t>(height));
    put_little16(header + 26, 1);
    put_little16(header + 28, 24);
    return file.write(header, sizeof header);
}

bool write_size_field(OutputFile& file, uint64_t offset, uint64_t value) {
    uint8_t bytes[4];
    put_little32(bytes, static_cast<uint32_t>(value));
    return file.seek(offset) && file.write(bytes, sizeof bytes);
}

bool write_bmp(const WriterCall& call, const PictureSource<uint8_t>& source) {
    const uint64_t row_length = 4 * ((3 * uint64_t(source.width) + 3) / 4);
    const uint64_t file_size = bmp_header_size + row_length * source.height;
    if (file_size > UINT32_MAX) return false; // the size fields cannot hold it
    std::vector<uint8_t> row(row_length, 0);
    OutputFile file;
    if (!file.open(call.path) || !write_bmp_header(file, source.width, source.height)) return false;
    for (size_t from_bottom = 0; from_bottom < source.height; ++from_bottom) {
        gather_row(source, source.height - 1 - from_bottom, row.data(), 3, order_bgr, false);
        if (!file.write(row.data(), row.size())) return false;
    }
    return write_size_field(file, file_size_offset, file_size) &&
           write_size_field(file, image_size_offset, file_size - bmp_header_size) &&
           file.seek(file_size) && file.finish();
}

} // namespace

int write_bmp_image(IMAGE_WRITER_ARGUMENTS) {
    return run_writer<uint8_t>(IMAGE_WRITER_CALL, {INT32_MAX, INT32_MAX, false}, write_bmp);
}
