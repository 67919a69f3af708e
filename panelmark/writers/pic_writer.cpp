// PIC files: a 104-byte big-endian header, one or two channel packets, then per row the colour
// data and the alpha data, each uncompressed or as one mixed run-length stream.
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "output_file.h"
#include "row_blocks.h"
#include "writer_frame.h"

namespace {

constexpr uint32_t pic_magic = 0x5380F634;
constexpr size_t pic_header_size = 104;
constexpr size_t pic_comment_size = 80;
constexpr uint8_t pic_channels_colour = 0xE0;
constexpr uint8_t pic_channels_alpha = 0x10;
constexpr uint8_t pic_type_raw = 0;
constexpr uint8_t pic_type_mixed = 2;

// The test is case-sensitive and wants something before the ending: "a.pic" stays, "a.PIC" becomes
// "a.PIC.pic", and a path that is just ".pic" becomes ".pic.pic".
std::string pic_file_name(const std::string& path) {
    const std::string ending = ".pic";
    if (path.size() > ending.size() && path.compare(path.size() - 4, 4, ending) == 0) return path;
    return path + ending;
}

// The type byte and the alpha flag given here must match what pic_write_rows puts after the
// header, since a reader picks its decoding from these packets. write_pic derives both from the
// same option and source.
bool pic_write_header(OutputFile& file, const char* comment, float pixel_aspect, size_t width,
                      size_t height, bool with_alpha, uint8_t type) {
    // Zero-filled, with room for two 4-byte packets behind the fixed part, so the bytes not set
    // below go out as zeros.
    uint8_t header[pic_header_size + 8] = {};
    put_big32(header + 0, pic_magic);
    put_big32(header + 4, float_bits(3.0f));
    // At most 79 bytes are copied, so a zero always ends the 80-byte field; a null comment leaves
    // the field all zeros.
    if (comment != nullptr)
        std::memcpy(header + 8, comment, strnlen(comment, pic_comment_size - 1));
    std::memcpy(header + 88, "PICT", 4);
    put_big16(header + 92, static_cast<uint32_t>(width));
    put_big16(header + 94, static_cast<uint32_t>(height));
    put_big32(header + 96, float_bits(pixel_aspect));
    put_big16(header + 100, 3);
    uint8_t* packet = header + pic_header_size;
    // The first byte of a packet tells whether another follows: 1 on the colour packet when there
    // is alpha, 0 on the last one.
    const uint8_t packets[2][4] = {{uint8_t(with_alpha ? 1 : 0), 8, type, pic_channels_colour},
                                   {0, 8, type, pic_channels_alpha}};
    std::memcpy(packet, packets[0], 4);
    if (with_alpha) std::memcpy(packet + 4, packets[1], 4);
    // 108 bytes without alpha, 112 with it; the row data starts right after.
    return file.seek(0) && file.write(header, pic_header_size + (with_alpha ? 8 : 4));
}

// Mixed run-length coding of one row of `count` pixels of N bytes lying contiguous in `row`.
// Returns the end of what it put at `out`, which must hold count * (N + 1) bytes.
template <size_t N> class MixedEncoder {
  public:
    MixedEncoder(const uint8_t* row, uint8_t* out) : row_(row), out_(out) {}

    // One pass with a single pending packet, either a literal or a run, emitted when its kind
    // changes, it is full or the row ends. The pixels A A B C C give 129 A, 0 B, 129 C. A count of
    // 0 writes nothing.
    uint8_t* encode(size_t count) {
        size_t pending = 0; // pixels in the pending packet
        size_t start = 0;   // literal: its first pixel; run: its pixel
        bool run = false;
        for (size_t i = 0; i < count; ++i) {
            if (pending == 0) {
                start = i;
                pending = 1;
                run = false;
            } else if (pending == 1) {
                // The second pixel decides the kind of packet, so a run always holds at least two
                // pixels.
                run = equal(i, start);
                pending = 2;
            } else if (run) {
                if (equal(i, start)) {
                    // The longest run its 16-bit count can hold; the next pixel then starts a new
                    // packet.
                    if (++pending == 65535) {
                        emit_run(start, pending);
                        pending = 0;
                    }
                } else {
                    emit_run(start, pending);
                    start = i;
                    pending = 1;
                    run = false;
                }
            } else if (equal(i, i - 1)) {
                // The previous pixel already sits in the literal but belongs to the new run, so
                // the literal gives it up. It held at least two pixels, so at least one remains.
                // Starting at i instead of i - 1 is fine, as both pixels are equal.
                emit_literal(start, pending - 1);
                start = i;
                pending = 2;
                run = true;
            } else if (++pending == 128) {
                // A literal's count byte is count - 1 and must stay below 128, where the run codes
                // begin.
                emit_literal(start, pending);
                pending = 0;
            }
        }
        if (pending != 0) {
            if (run)
                emit_run(start, pending);
            else
                emit_literal(start, pending);
        }
        return out_;
    }

  private:
    const uint8_t* pixel(size_t i) const { return row_ + i * N; }
    bool equal(size_t a, size_t b) const {
        const uint8_t *p = pixel(a), *q = pixel(b);
        for (size_t c = 0; c < N; ++c)
            if (p[c] != q[c]) return false;
        return true;
    }
    // Needs a count from 1 to 128, stored as 0 to 127 ahead of the pixels themselves.
    void emit_literal(size_t first, size_t count) {
        *out_++ = static_cast<uint8_t>(count - 1);
        std::memcpy(out_, pixel(first), count * N);
        out_ += count * N;
    }
    // Runs of 2 to 127 take one byte, 129 to 254. No short run yields 128, so that value marks a
    // longer run whose count follows in two bytes, high byte first: 300 becomes 128, 1, 44.
    void emit_run(size_t which, size_t count) {
        if (count <= 127) {
            *out_++ = static_cast<uint8_t>(count + 127);
        } else {
            *out_++ = 128;
            *out_++ = static_cast<uint8_t>(count >> 8);
            *out_++ = static_cast<uint8_t>(count);
        }
        std::memcpy(out_, pixel(which), N);
        out_ += N;
    }

    const uint8_t* row_;
    uint8_t* out_;
};

// Uncompressed rows with alpha: each colour row and its alpha row gathered into large blocks.
bool pic_write_raw_rows_with_alpha(OutputFile& file, const PictureSource<uint8_t>& source) {
    const size_t width = source.width, row_size = width * 4;
    RowBlocks blocks(file, row_size, uint64_t(row_size) * source.height);
    for (size_t row = 0; row < source.height; ++row) {
        uint8_t* colour = blocks.room(row_size);
        if (colour == nullptr) return false;
        // The row is stored in two parts, all colour and then all alpha: two pixels lie as r g b r
        // g b a a.
        uint8_t* alpha = colour + width * 3;
        // The direct split keeps the channel order as it is, so swapped pixels have to go through
        // gather_row.
        if (source.alpha_interleaved() && !source.swap) {
            separate_alpha(source.pixel_row(row), width, colour, alpha);
        } else {
            gather_row(source, row, colour, 3, order_rgb, false);
            const uint8_t* a = source.alpha_row(row);
            if (source.alpha_step == 1)
                std::memcpy(alpha, a, width);
            else
                for (size_t x = 0; x < width; ++x)
                    alpha[x] = a[x * source.alpha_step];
        }
        blocks.put(row_size);
    }
    return blocks.flush();
}

// Must follow pic_write_header on the same file, as the rows go in at the current position. A
// picture of height 0 adds nothing and still succeeds.
bool pic_write_rows(OutputFile& file, const PictureSource<uint8_t>& source, bool compress) {
    const size_t width = source.width;
    // Uncompressed colour rows, top first, as the caller's buffer holds them: written from it
    // in one piece, which the stream passes on without copying.
    if (!compress && source.alpha == nullptr && source.rows_packed() && !source.flip)
        return file.write(source.pixels, width * 3 * source.height);
    // The loop below is left with compressed pictures, and with uncompressed ones without alpha
    // whose rows must be flipped, reordered or closed up.
    if (!compress && source.alpha != nullptr) return pic_write_raw_rows_with_alpha(file, source);
    std::vector<uint8_t> colour(width * 3), alpha(source.alpha ? width : 0);
    // Sized for the worst colour row, where each 3-byte pixel costs a count byte too; an alpha row
    // needs at most two bytes a pixel.
    std::vector<uint8_t> encoded(width * 4 + 4);
    for (size_t row = 0; row < source.height; ++row) {
        const uint8_t* colour_row = colour.data();
        if (source.rows_packed())
            colour_row = source.pixel_row(row);
        else
            gather_row(source, row, colour.data(), 3, order_rgb, false);
        if (!compress) {
            if (!file.write(colour_row, width * 3)) return false;
        } else {
            const uint8_t* end = MixedEncoder<3>(colour_row, encoded.data()).encode(width);
            if (!file.write(encoded.data(), size_t(end - encoded.data()))) return false;
        }
        // Colour and alpha are encoded as separate streams, so no packet spans both or runs on
        // into the next row.
        if (source.alpha == nullptr) continue;
        const uint8_t* a = source.alpha_row(row);
        for (size_t x = 0; x < width; ++x)
            alpha[x] = a[x * source.alpha_step];
        if (!compress) {
            if (!file.write(alpha.data(), width)) return false;
        } else {
            const uint8_t* end = MixedEncoder<1>(alpha.data(), encoded.data()).encode(width);
            if (!file.write(encoded.data(), size_t(end - encoded.data()))) return false;
        }
    }
    return true;
}

bool write_pic(const WriterCall& call, const PictureSource<uint8_t>& source) {
    const bool compress = call.option != 0;
    OutputFile file;
    // The chain stops at the first failure without reaching finish(), and the OutputFile
    // destructor then drops the unfinished file.
    return file.open(pic_file_name(call.path)) &&
           pic_write_header(file, call.comment, call.pixel_aspect, source.width, source.height,
                            source.alpha != nullptr, compress ? pic_type_mixed : pic_type_raw) &&
           pic_write_rows(file, source, compress) && file.finish();
}

} // namespace

int write_pic_image(IMAGE_WRITER_ARGUMENTS) {
    // Width and height are stored in 16-bit header fields, hence the limit of 65535 for each.
    return run_writer<uint8_t>(IMAGE_WRITER_CALL, {65535, 65535, true}, write_pic);
}
