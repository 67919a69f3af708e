// Truevision TGA files: an 18-byte little-endian header, rows bottom first, pixels b, g, r(, a),
// uncompressed or in run and raw packets that never cross a row.
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "output_file.h"
#include "writer_frame.h"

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
    std::vector<uint8_t> row(source.width * n), encoded(source.width * (n + 1) + 1);
    OutputFile file;
    if (!file.open(call.path) ||
        !tga_write_header(file, source.width, source.height, with_alpha, compress))
        return false;
    for (size_t from_bottom = 0; from_bottom < source.height; ++from_bottom) {
        gather_row(source, source.height - 1 - from_bottom, row.data(), n, order_bgr, with_alpha);
        if (!compress) {
            if (!file.write(row.data(), row.size())) return false;
            continue;
        }
        uint8_t* end = with_alpha ? tga_row_runs<4>(encoded.data(), row.data(), source.width)
                                  : tga_row_runs<3>(encoded.data(), row.data(), source.width);
        if (!file.write(encoded.data(), size_t(end - encoded.data()))) return false;
    }
    return file.finish();
}

} // namespace

int write_tga_image(IMAGE_WRITER_ARGUMENTS) {
    return run_writer<uint8_t>(IMAGE_WRITER_CALL, {65535, 65535, true}, write_tga);
}
