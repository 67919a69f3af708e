// JPEG files through libjpeg's classic interface: RGB, the library's defaults, the given quality
// with baseline tables, rows top first. A library error prints the library's message on standard
// error and returns to the writer, which then gives up.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "output_file.h"
#include "writer_frame.h"

namespace {

struct ReturningErrorManager {
    jpeg_error_mgr standard; // first, so the library's pointer to it is a pointer to this
    std::jmp_buf return_point;
};

[[noreturn]] void jpeg_error_exit(j_common_ptr info) {
    (*info->err->output_message)(info);
    std::longjmp(reinterpret_cast<ReturningErrorManager*>(info->err)->return_point, 1);
}

constexpr size_t rows_per_call = 16;

// Only plain data lives here, since the error exit jumps back into this frame. `block` holds
// rows_per_call rows of r, g, b.
bool compress_rows(std::FILE* stream, const PictureSource<uint8_t>& source, int quality,
                   uint8_t* block) {
    jpeg_compress_struct info;
    ReturningErrorManager errors;
    info.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = jpeg_error_exit;
    if (setjmp(errors.return_point) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, stream);
    info.image_width = static_cast<JDIMENSION>(source.width);
    info.image_height = static_cast<JDIMENSION>(source.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    JSAMPROW rows[rows_per_call];
    while (info.next_scanline < info.image_height) {
        const size_t first = info.next_scanline;
        const size_t count = std::min(rows_per_call, source.height - first);
        for (size_t k = 0; k < count; ++k) {
            uint8_t* row = block + k * source.width * 3;
            // The library only reads the rows it is given.
            if (source.rows_packed())
                row = const_cast<uint8_t*>(source.pixel_row(first + k));
            else
                gather_row(source, first + k, row, 3, order_rgb, false);
            rows[k] = row;
        }
        jpeg_write_scanlines(&info, rows, JDIMENSION(count));
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

bool write_jpeg(const WriterCall& call, const PictureSource<uint8_t>& source) {
    if (source.width == 0 || source.height == 0) return false; // the format holds no such picture
    std::vector<uint8_t> block(source.width * 3 * rows_per_call);
    OutputFile file;
    return file.open(call.path) &&
           compress_rows(file.stream(), source, call.option, block.data()) && file.finish();
}

} // namespace

int write_jpeg_image(IMAGE_WRITER_ARGUMENTS) {
    return run_writer<uint8_t>(IMAGE_WRITER_CALL, {JPEG_MAX_DIMENSION, JPEG_MAX_DIMENSION, false},
                               write_jpeg);
}
