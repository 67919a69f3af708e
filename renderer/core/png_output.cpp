/*
 * Turns a float frame buffer into 8-bit rows in memory, then lets libpng compress them into an
 * OutputFile. Errors take two routes: a failed write is remembered by the file until finish, while
 * an encoder error jumps back into encode, which returns false. Only a picture that passes both is
 * finished; an encoder error abandons the output.
 */
#include "png_output.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <png.h>
#include <vector>

#include "output_file.h"

namespace stand_in {

namespace {

// Clamped to [0, 1] and rounded to the nearest of 256 levels; NaN gives 0.
unsigned char to_byte(float channel) {
    // Phrased as a negation because every comparison with NaN is false: NaN leaves here and never
    // reaches the cast, where it would be undefined.
    if (!(channel > 0)) return 0;
    if (channel >= 1) return 255;
    // The added half turns truncation into rounding: 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<unsigned char>(channel * 255.0f + 0.5f);
}

// A failed write sticks in the file and shows when it is finished.
void write_bytes(png_structp png, png_bytep data, size_t size) {
    static_cast<OutputFile*>(png_get_io_ptr(png))->write(data, size);
}
// With a null flush callback libpng would use its own, which takes the io pointer for a C FILE.
void flush_nothing(png_structp) {}
[[noreturn]] void stop_encoding(png_structp png, png_const_charp) {
    // libpng requires that an error handler does not return; this lands at the setjmp in encode.
    std::longjmp(png_jmpbuf(png), 1);
}
void ignore_warning(png_structp, png_const_charp) {}

// Only plain pointers live here: libpng leaves through longjmp when it gives up.
bool encode(png_structp png, png_infop info, int width, int height, png_bytep* rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Fast rather than small: pictures are written after every frame.
    png_set_compression_level(png, 1);
    // One fixed filter, the difference from the pixel to the left, spares libpng comparing several
    // filters for each row.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

std::string failure(const std::filesystem::path& file, const char* what, int error_number) {
    std::string message = file.string() + ": " + what;
    if (error_number) message += std::string(" (") + std::strerror(error_number) + ")";
    return message;
}

} // namespace

bool write_png(const PixelBuffer<Color>& colors, const std::filesystem::path& file,
               std::string& error) {
    const int w = colors.width(), h = colors.height();
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        // The buffer's row 0 is the bottom of the picture, whereas PNG starts at the top: with h =
        // 4, y = 0 fills row 3.
        unsigned char* row = &pixels[4 * static_cast<size_t>(h - 1 - y) * w];
        rows[h - 1 - y] = row;
        for (int x = 0; x < w; ++x) {
            Color c{};
            colors.get(x, y, c);
            unsigned char* p = row + 4 * static_cast<size_t>(x);
            p[0] = to_byte(c.r);
            p[1] = to_byte(c.g);
            p[2] = to_byte(c.b);
            p[3] = to_byte(c.a);
        }
    }
    OutputFile out;
    // Cleared so that a failure which sets no errno is not explained by a stale one.
    errno = 0;
    if (!out.open(file.string())) {
        error = failure(file, "cannot create the picture", errno);
        return false;
    }
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, stop_encoding, ignore_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool encoded = png && info;
    if (encoded) {
        png_set_write_fn(png, &out, write_bytes, flush_nothing);
        encoded = encode(png, info, w, h, rows.data());
    }
    // Runs after success and failure alike; libpng accepts null here, so a failed creation needs
    // no path of its own.
    png_destroy_write_struct(&png, &info);
    errno = 0;
    if (!encoded) {
        out.abandon();
        error = failure(file, "cannot encode the picture", 0);
        return false;
    }
    if (!out.finish()) {
        const int error_number = errno;
        error = failure(file, "cannot write the picture", error_number);
        return false;
    }
    return true;
}

} // namespace stand_in
