// TIFF files through libtiff: one strip of 8-bit RGB (or RGB and unassociated alpha) rows, top
// first, PackBits or no compression.
#include <algorithm>
#include <unistd.h>
#include <vector>

#include <tiffio.h>

#include "output_file.h"
#include "writer_frame.h"

namespace {

void set_fields(TIFF* tiff, const PictureSource<uint8_t>& source, bool compress, int samples) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(source.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(source.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compress ? COMPRESSION_PACKBITS : COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    // One strip; a picture without rows has none, and the library takes no count of 0.
    if (source.height > 0) TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(source.height));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (samples == 4) {
        // Declared, so that every reader takes the fourth sample as straight alpha.
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
}

bool write_rows(TIFF* tiff, const PictureSource<uint8_t>& source, int samples,
                std::vector<uint8_t>& row) {
    for (size_t y = 0; y < source.height; ++y) {
        gather_row(source, y, row.data(), size_t(samples), order_rgb, samples == 4);
        if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) < 0) return false;
    }
    return true;
}

// Rows of uncompressed files are gathered in blocks of this many bytes at most.
constexpr size_t block_size = size_t(1) << 18;

size_t rows_per_block(size_t row_size) {
    return std::max<size_t>(1, block_size / std::max<size_t>(row_size, 1));
}

// Whether the strip's bytes are the caller's buffer as it stands: packed r, g, b rows, or r, g,
// b, a rows, top first.
bool body_in_place(const PictureSource<uint8_t>& source, int samples) {
    if (source.flip || source.swap) return false;
    return samples == 3 ? source.pixel_step == 3 : source.alpha_interleaved();
}

// Uncompressed rows are the strip's bytes: they go to the file in large blocks, each appended to
// the one strip, or all at once when they lie in the caller's buffer already.
bool write_uncompressed(TIFF* tiff, const PictureSource<uint8_t>& source, int samples,
                        std::vector<uint8_t>& block) {
    const size_t row_size = source.width * size_t(samples);
    if (source.height == 0) return true;
    if (body_in_place(source, samples)) {
        // libtiff only reads the bytes of a raw strip.
        void* body = const_cast<uint8_t*>(source.pixels);
        const tmsize_t size = tmsize_t(row_size * source.height);
        return TIFFWriteRawStrip(tiff, 0, body, size) == size;
    }
    const size_t per_block = rows_per_block(row_size);
    for (size_t first = 0; first < source.height; first += per_block) {
        const size_t rows = std::min(per_block, source.height - first);
        for (size_t k = 0; k < rows; ++k)
            gather_row(source, first + k, block.data() + k * row_size, size_t(samples), order_rgb,
                       samples == 4);
        const tmsize_t size = tmsize_t(rows * row_size);
        if (TIFFWriteRawStrip(tiff, 0, block.data(), size) != size) return false;
    }
    return true;
}

bool write_tiff(const WriterCall& call, const PictureSource<uint8_t>& source) {
    const int samples = source.alpha != nullptr ? 4 : 3;
    const bool compress = call.option != 0;
    // Taken before the file is opened: a scan line, or a block of uncompressed rows.
    const size_t row_size = source.width * size_t(samples);
    std::vector<uint8_t> rows(compress || row_size == 0 ? row_size
                              : body_in_place(source, samples)
                                  ? 0
                                  : std::min(rows_per_block(row_size), source.height) * row_size);
    OutputFile file;
    if (!file.open(call.path) || std::fflush(file.stream()) != 0) return false;
    // libtiff closes the descriptor it is given; the file's own stays for the checked close.
    const int descriptor = dup(fileno(file.stream()));
    if (descriptor < 0) return false;
    TIFF* tiff = TIFFFdOpen(descriptor, call.path, "w");
    if (tiff == nullptr) {
        close(descriptor);
        return false;
    }
    set_fields(tiff, source, compress, samples);
    // Rows of no bytes go the way of scan lines, which libtiff refuses as it always has.
    bool written = compress || row_size == 0 ? write_rows(tiff, source, samples, rows)
                                             : write_uncompressed(tiff, source, samples, rows);
    written = TIFFFlushData(tiff) == 1 && written;
    written = TIFFFlush(tiff) == 1 && written;
    TIFFClose(tiff);
    return written && file.finish();
}

} // namespace

int write_tiff_image(IMAGE_WRITER_ARGUMENTS) {
    return run_writer<uint8_t>(IMAGE_WRITER_CALL, {UINT32_MAX, UINT32_MAX, true}, write_tiff);
}
