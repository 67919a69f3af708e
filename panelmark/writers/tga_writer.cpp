// Truevision TGA files: an 18-byte little-endian header, rows bottom first, pixels b, g, r(, a),
// uncompressed or in run and raw packets that never cross a row.
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "image_writer.h"
#include "output_file.h"
#include "picture_source.h"

namespace {

constexpr size_t tga_header_size = 18;
constexpr size_t tga_packet_limit = 128;

bool tga_write_header(OutputFile& file, size_t width, size_t height, bool with_alpha,
                      bool compress) {
    uint8_t header[tga_header_size] = {};
    header[2] = compress ? 10 : 2;
    put_little16(header + 12, static_cast<uint32_t>(width));
    put_little16(header + 14, static_cast<uint32_t>(height));
    header[16] = with_alpha ? 32 : 24;
    header[17] = with_alpha ? 8 : 0;
    return file.write(header, sizeof header);
}

// Packs one row of `width` pixels of `n` bytes: runs of up to 128 equal pixels, and spans of up to
// 128 pixels that are not followed by their equal.
void tga_row_runs(std::vector<uint8_t>& out, const uint8_t* row, size_t width, size_t n) {
    auto pixel = [&](size_t x) { return row + x * n; };
    auto run_at = [&](size_t x) {
        size_t length = 1;
        while (x + length < width && length < tga_packet_limit &&
               std::memcmp(pixel(x + length), pixel(x), n) == 0)
            ++length;
        return length;
    };
    size_t x = 0;
    while (x < width) {
        size_t length = run_at(x);
        if (length >= 2) {
            out.push_back(static_cast<uint8_t>(length + 127));
            out.insert(out.end(), pixel(x), pixel(x) + n);
            x += length;
            continue;
        }
        const size_t first = x;
        size_t span = 1;
        x += 1;
        while (x < width && span < tga_packet_limit && run_at(x) == 1) {
            ++span;
            ++x;
        }
        out.push_back(static_cast<uint8_t>(span - 1));
        out.insert(out.end(), pixel(first), pixel(first) + span * n);
    }
}

} // namespace

int write_tga_image(IMAGE_WRITER_ARGUMENTS) {
    (void)comment;
    (void)pixel_aspect;
    PictureSource<uint8_t> source;
    if (path == nullptr || *path == '\0' ||
        !make_picture_source(pixels, pixel_step, alpha, alpha_step, width, height, flip, swap,
                             65535, 65535, source))
        return 0;
    const bool compress = option != 0;
    const bool with_alpha = source.alpha != nullptr;
    const size_t n = with_alpha ? 4 : 3;
    OutputFile file;
    if (!file.open(path) ||
        !tga_write_header(file, source.width, source.height, with_alpha, compress))
        return 0;
    std::vector<uint8_t> row(source.width * n), encoded;
    encoded.reserve(source.width * (n + 1) + 1);
    for (size_t from_bottom = 0; from_bottom < source.height; ++from_bottom) {
        const size_t from_top = source.height - 1 - from_bottom;
        const uint8_t* pixels_in = source.pixel_row(from_top);
        const uint8_t* alpha_in = with_alpha ? source.alpha_row(from_top) : nullptr;
        for (size_t x = 0; x < source.width; ++x) {
            const uint8_t* p = pixels_in + x * source.pixel_step;
            uint8_t* out = row.data() + x * n;
            out[0] = p[source.blue()];
            out[1] = p[1];
            out[2] = p[source.red()];
            if (with_alpha) out[3] = alpha_in[x * source.alpha_step];
        }
        if (!compress) {
            if (!file.write(row.data(), row.size())) return 0;
            continue;
        }
        encoded.clear();
        tga_row_runs(encoded, row.data(), source.width, n);
        if (!file.write(encoded.data(), encoded.size())) return 0;
    }
    return file.finish() ? 1 : 0;
}
