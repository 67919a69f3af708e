#include "png_output.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>
#include <zlib.h>

#include "output_file.h"

namespace stand_in {

namespace {

// Strips small enough to share out evenly, large enough that their flushes cost nothing much.
constexpr size_t strip_bytes = 16 * 1024;
constexpr int strips_per_thread = 4;
constexpr size_t idat_bytes_at_most = size_t{1} << 20;
// deflate's counts are 32 bits wide: larger strips go through it in pieces.
constexpr size_t deflate_piece = size_t{1} << 30;
constexpr unsigned char sub_filter = 1;

// Clamped to [0, 1] and rounded to the nearest of 256 levels; NaN gives 0.
unsigned char to_byte(float channel) {
    // Phrased as a negation because every comparison with NaN is false: NaN leaves here and never
    // reaches the cast, where it would be undefined.
    if (!(channel > 0)) return 0;
    if (channel >= 1) return 255;
    // The added half turns truncation into rounding: 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<unsigned char>(channel * 255.0f + 0.5f);
}

// One row of the file: the SUB filter's type byte, then each byte less the same channel's byte
// a pixel to the left. `levels` holds the row's 4 * width bytes unfiltered.
void filter_row(const Color* pixels, int width, unsigned char* levels, unsigned char* out) {
    const size_t size = 4 * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) {
        unsigned char* p = levels + 4 * static_cast<size_t>(x);
        p[0] = to_byte(pixels[x].r);
        p[1] = to_byte(pixels[x].g);
        p[2] = to_byte(pixels[x].b);
        p[3] = to_byte(pixels[x].a);
    }
    out[0] = sub_filter;
    std::memcpy(out + 1, levels, std::min<size_t>(size, 4));
    for (size_t i = 4; i < size; ++i)
        out[1 + i] = static_cast<unsigned char>(levels[i] - levels[i - 4]);
}

// All of `in` through deflate, `flush` after the last byte; `out` grows as needed and ends at
// the last byte written.
bool deflate_all(z_stream& z, const unsigned char* in, size_t size, int flush,
                 std::vector<unsigned char>& out) {
    size_t used = 0;
    for (;;) {
        if (used == out.size()) out.resize(out.size() + std::max<size_t>(out.size() / 2, 64));
        const size_t in_now = std::min(size, deflate_piece);
        const size_t out_now = std::min(out.size() - used, deflate_piece);
        z.next_in = const_cast<unsigned char*>(in);
        z.avail_in = static_cast<uInt>(in_now);
        z.next_out = out.data() + used;
        z.avail_out = static_cast<uInt>(out_now);
        const int mode = in_now == size ? flush : Z_NO_FLUSH;
        const int status = deflate(&z, mode);
        if (status == Z_STREAM_ERROR) return false;
        in += in_now - z.avail_in;
        size -= in_now - z.avail_in;
        used += out_now - z.avail_out;
        // A flush is complete once deflate leaves room unused.
        if (size == 0 && (flush == Z_FINISH ? status == Z_STREAM_END : z.avail_out > 0)) {
            out.resize(used);
            return true;
        }
    }
}

// Rows [first, end) of the file (top first), filtered and compressed as raw deflate data. The
// last strip ends the stream; the others end on a byte boundary with a full flush, so that the
// strips laid end to end are one stream. Run-length matching only looks one byte back, so a
// strip loses nothing by not seeing the rows before it.
struct Strip {
    int first = 0, end = 0;
    std::vector<unsigned char> deflated;
    uLong adler = 1; // of the filtered rows
    size_t filtered_size = 0;
    bool compressed = false;
};

// One thread's deflate state and rows, used for strip after strip.
class StripCompressor {
  public:
    explicit StripCompressor(const PixelBuffer<Color>& colors)
        : colors_(colors), levels_(4 * static_cast<size_t>(colors.width())) {
        ready_ = deflateInit2(&z_, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_RLE) == Z_OK;
    }
    StripCompressor(const StripCompressor&) = delete;
    StripCompressor& operator=(const StripCompressor&) = delete;
    ~StripCompressor() {
        if (ready_) deflateEnd(&z_);
    }

    void compress(Strip& strip, bool last) {
        if (!ready_ || deflateReset(&z_) != Z_OK) return;
        const int width = colors_.width(), height = colors_.height();
        const size_t row_size = 1 + 4 * static_cast<size_t>(width);
        rows_.resize(row_size * static_cast<size_t>(strip.end - strip.first));
        for (int r = strip.first; r < strip.end; ++r)
            filter_row(colors_.row(height - 1 - r), width, levels_.data(),
                       rows_.data() + static_cast<size_t>(r - strip.first) * row_size);
        strip.filtered_size = rows_.size();
        strip.adler = adler32_z(1, rows_.data(), rows_.size());
        strip.deflated.resize(deflateBound(&z_, rows_.size()) + 16); // and the full flush's block
        strip.compressed = deflate_all(z_, rows_.data(), rows_.size(),
                                       last ? Z_FINISH : Z_FULL_FLUSH, strip.deflated);
    }

  private:
    const PixelBuffer<Color>& colors_;
    z_stream z_{};
    bool ready_ = false;
    std::vector<unsigned char> levels_, rows_;
};

// The file's rows in strips of about strip_bytes, taken in turn by the threads (on `started` or
// on up to `threads` started here): the rows of a rendered picture differ in how long they take.
std::vector<Strip> compressed_strips(const PixelBuffer<Color>& colors, RenderThreads* started,
                                     int threads) {
    const int height = colors.height();
    const size_t bytes = (1 + 4 * static_cast<size_t>(colors.width())) * height;
    const int count =
        static_cast<int>(std::clamp<size_t>(bytes / strip_bytes, 1, static_cast<size_t>(height)));
    std::vector<Strip> strips(count);
    for (int i = 0; i < count; ++i) {
        strips[i].first = static_cast<int>(static_cast<long long>(height) * i / count);
        strips[i].end = static_cast<int>(static_cast<long long>(height) * (i + 1) / count);
    }
    std::atomic<int> next{0};
    // A thread's deflate state (a quarter of a megabyte, 64 KB of it cleared) is made once it has
    // taken a strip, and only as many threads take part as have strips_per_thread to compress.
    const int workers =
        std::clamp((count + strips_per_thread - 1) / strips_per_thread, 1, std::max(threads, 1));
    auto work = [&] {
        int i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= count) return;
        StripCompressor compressor(colors);
        for (; i < count; i = next.fetch_add(1, std::memory_order_relaxed))
            compressor.compress(strips[i], i + 1 == count);
    };
    if (started) {
        started->run([&](int) { work(); }, workers);
        return strips;
    }
    // All started here: a thread that started others would first wait to be scheduled itself.
    std::vector<std::thread> helpers;
    for (int i = 1; i < workers; ++i)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    return strips;
}

void put_be32(unsigned char* p, uint32_t value) {
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
}

// Chunks: their data's length, their type, the data (added in pieces), the CRC of type and
// data. After a failed write the file writes nothing more; the first failure's reason is kept,
// since the stream may have dropped what it held by the time the file is finished.
class ChunkWriter {
  public:
    explicit ChunkWriter(OutputFile& out) : out_(out) {}
    void write(const unsigned char* data, size_t size) {
        errno = 0;
        if (!out_.write(data, size) && first_error_ == 0) first_error_ = errno;
    }
    void begin(const char* type, size_t size) {
        unsigned char head[8];
        put_be32(head, static_cast<uint32_t>(size));
        std::memcpy(head + 4, type, 4);
        write(head, sizeof head);
        crc_ = crc32_z(0, head + 4, 4);
    }
    void add(const unsigned char* data, size_t size) {
        write(data, size);
        crc_ = crc32_z(crc_, data, size);
    }
    void end() {
        unsigned char tail[4];
        put_be32(tail, static_cast<uint32_t>(crc_));
        write(tail, sizeof tail);
    }
    int first_error() const { return first_error_; }

  private:
    OutputFile& out_;
    uLong crc_ = 0;
    int first_error_ = 0;
};

using Bytes = std::pair<const unsigned char*, size_t>;

// The zlib stream (header, strips, check value) cut into IDAT chunks of a bounded size.
void write_image_data(ChunkWriter& chunks, const std::vector<Bytes>& pieces) {
    size_t left = 0;
    for (const Bytes& piece : pieces)
        left += piece.second;
    size_t piece = 0, offset = 0;
    while (left > 0) {
        const size_t size = std::min(left, idat_bytes_at_most);
        chunks.begin("IDAT", size);
        for (size_t wanted = size; wanted > 0;) {
            const size_t take = std::min(wanted, pieces[piece].second - offset);
            chunks.add(pieces[piece].first + offset, take);
            wanted -= take;
            offset += take;
            if (offset == pieces[piece].second) {
                ++piece;
                offset = 0;
            }
        }
        chunks.end();
        left -= size;
    }
}

void write_file(ChunkWriter& chunks, int width, int height, const std::vector<Strip>& strips) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    chunks.write(signature, sizeof signature);
    // 8 bits a channel, RGBA, deflate, adaptive filters, no interlacing.
    unsigned char header[13] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 6, 0, 0, 0};
    put_be32(header, static_cast<uint32_t>(width));
    put_be32(header + 4, static_cast<uint32_t>(height));
    chunks.begin("IHDR", sizeof header);
    chunks.add(header, sizeof header);
    chunks.end();
    // A 32K window, the fastest level, no dictionary.
    static const unsigned char zlib_header[2] = {0x78, 0x01};
    uLong adler = 1;
    std::vector<Bytes> pieces{{zlib_header, sizeof zlib_header}};
    for (const Strip& strip : strips) {
        pieces.emplace_back(strip.deflated.data(), strip.deflated.size());
        adler = adler32_combine(adler, strip.adler, static_cast<z_off_t>(strip.filtered_size));
    }
    unsigned char check[4];
    put_be32(check, static_cast<uint32_t>(adler));
    pieces.emplace_back(check, sizeof check);
    write_image_data(chunks, pieces);
    chunks.begin("IEND", 0);
    chunks.end();
}

std::string failure(const std::filesystem::path& file, const char* what, int error_number) {
    std::string message = file.string() + ": " + what;
    if (error_number) message += std::string(" (") + std::strerror(error_number) + ")";
    return message;
}

bool write_picture(const PixelBuffer<Color>& colors, const std::filesystem::path& file,
                   std::string& error, RenderThreads* started, int threads) {
    OutputFile out;
    errno = 0;
    if (!out.open(file.string())) {
        error = failure(file, "cannot create the picture", errno);
        return false;
    }
    const int width = colors.width(), height = colors.height();
    ChunkWriter chunks(out);
    bool encoded = width > 0 && height > 0;
    if (encoded) {
        const std::vector<Strip> strips = compressed_strips(colors, started, threads);
        for (const Strip& strip : strips)
            encoded = encoded && strip.compressed;
        if (encoded) write_file(chunks, width, height, strips);
    }
    errno = 0;
    if (!encoded) {
        out.abandon();
        error = failure(file, "cannot encode the picture", 0);
        return false;
    }
    if (!out.finish()) {
        const int error_number = chunks.first_error() ? chunks.first_error() : errno;
        error = failure(file, "cannot write the picture", error_number);
        return false;
    }
    return true;
}

} // namespace

bool write_png(const PixelBuffer<Color>& colors, const std::filesystem::path& file,
               std::string& error, int threads) {
    return write_picture(colors, file, error, nullptr, threads);
}

bool write_png(const PixelBuffer<Color>& colors, const std::filesystem::path& file,
               std::string& error, RenderThreads& threads) {
    return write_picture(colors, file, error, &threads, threads.count());
}

} // namespace stand_in
