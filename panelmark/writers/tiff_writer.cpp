// TIFF files through libtiff: one strip of 8-bit RGB (or RGB and unassociated alpha) rows, top
// first, PackBits or no compression.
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

bool write_tiff(const WriterCall& call, const PictureSource<uint8_t>& source) {
    const int samples = source.alpha != nullptr ? 4 : 3;
    std::vector<uint8_t> row(source.width * samples);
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
    set_fields(tiff, source, call.option != 0, samples);
    bool written = write_rows(tiff, source, samples, row);
    written = TIFFFlushData(tiff) == 1 && written;
    written = TIFFFlush(tiff) == 1 && written;
    TIFFClose(tiff);
    return written && file.finish();
}

} // namespace

int write_tiff_image(IMAGE_WRITER_ARGUMENTS) {
    return run_writer<uint8_t>(IMAGE_WRITER_CALL, {UINT32_MAX, UINT32_MAX, true}, write_tiff);
}
