// Truevision TGA files: an 18-byte little-endian header, rows bottom first, pixels b, g, r(, a),
// uncompressed or in run and raw packets that never cross a row.
#include <algorithm>
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "output_file.h"
#include "row_blocks.h"
#include "writer_frame.h"

namespace {

constexpr size_t tga_header_size = 18;
constexpr size_t tga_packet_limit = 128;

bool tga_write_header(RowBlocks& file, size_t width, size_t height, bool with_alpha,
                      bool compress) {
    uint8_t header[tga_header_size] = {};
    header[2] = compress ? 10 : 2;
    put_little16(header + 12, static_cast<uint32_t>(width));
    put_little16(header + 14, static_cast<uint32_t>(height));
    header[16] = with_alpha ? 32 : 24;
    header[17] = with_alpha ? 8 : 0;
    return file.append(header, sizeof header);
}

// Packs one row of `width` pixels of N bytes: runs of up to 128 equal pixels, and spans of up to
// 128 pixels that are not followed by their equal. Returns the end of what it put at `out`, which
// must hold width * (N + 1) bytes.
template <size_t N> uint8_t* tga_row_runs(uint8_t* out, const uint8_t* row, size_t width) {
    auto equal = [&](size_t a, size_t b) {
        for (size_t c = 0; c < N; ++c)
            if (row[a * N + c] != row[b * N + c]) return false;
        return true;
    };
    auto run_at = [&](size_t x) {
        size_t length = 1;
        while (x + length < width && length < tga_packet_limit && equal(x + length, x))
            ++length;
        return length;
    };
    size_t x = 0;
    while (x < width) {
        const size_t length = run_at(x);
        if (length >= 2) {
            *out++ = static_cast<uint8_t>(length + 127);
            std::memcpy(out, row + x * N, N);
            out += N;
            x += length;
            continue;
        }
        // A span of single pixels: it ends where a pixel equals the next one.
        const size_t first = x;
        size_t span = 1;
        ++x;
        while (x < width && span < tga_packet_limit && !(x + 1 < width && equal(x, x + 1))) {
            ++span;
            ++x;
        }
        *out++ = static_cast<uint8_t>(span - 1);
        std::memcpy(out, row + first * N, span * N);
        out += span * N;
    }
    return out;
}

bool write_tga(const WriterCall& call, const PictureSource<uint8_t>& source) {
    const bool compress = call.option != 0;
    const bool with_alpha = source.alpha != nullptr;
    const size_t n = with_alpha ? 4 : 3;
    const size_t row_size = source.width * n, encoded_size = source.width * (n + 1) + 1;
    // Rows are gathered straight into the block, or gathered here and encoded into it.
    std::vector<uint8_t> row(compress ? row_size : 0);
    OutputFile file;
    if (!file.open(call.path, OutputFile::unbuffered)) return false;
    const size_t largest = std::max(tga_header_size, compress ? encoded_size : row_size);
    RowBlocks blocks(file, largest, tga_header_size + uint64_t(largest) * source.height);
    if (!tga_write_header(blocks, source.width, source.height, with_alpha, compress)) return false;
    for (size_t from_bottom = 0; from_bottom < source.height; ++from_bottom) {
        const size_t from_top = source.height - 1 - from_bottom;
        uint8_t* out = blocks.room(compress ? encoded_size : row_size);
        if (out == nullptr) return false;
        const uint8_t* ahead = source.pixel_row_above(from_top);
        if (!compress) {
            gather_row(source, from_top, out, n, order_bgr, with_alpha, ahead);
            blocks.put(row_size);
            continue;
        }
        gather_row(source, from_top, row.data(), n, order_bgr, with_alpha, ahead);
        uint8_t* end = with_alpha ? tga_row_runs<4>(out, row.data(), source.width)
                                  : tga_row_runs<3>(out, row.data(), source.width);
        blocks.put(size_t(end - out));
    }
    return blocks.flush() && file.finish();
}

} // namespace

int write_tga_image(IMAGE_WRITER_ARGUMENTS) {
    return run_writer<uint8_t>(IMAGE_WRITER_CALL, {65535, 65535, true}, write_tga);
}
