// The one signature of the image-file writers, and the eight writers that have it.
#pragma once

// path, comment, pixel aspect, pixels, pixel step, alpha or null, alpha step, width, height,
// option, flip, swap. Returns 1 when the whole file was written, 0 when not. The pixel and alpha
// values are bytes, or 16-bit values for the 16-bit SGI writer; steps count values.
typedef int (*ImageWriter)(const char* path, const char* comment, float pixel_aspect,
                           const void* pixels, int pixel_step, const void* alpha, int alpha_step,
                           int width, int height, int option, int flip, int swap);

#define IMAGE_WRITER_ARGUMENTS                                                                     \
    const char *path, const char *comment, float pixel_aspect, const void *pixels, int pixel_step, \
        const void *alpha, int alpha_step, int width, int height, int option, int flip, int swap

int write_pic_image(IMAGE_WRITER_ARGUMENTS);
int write_tga_image(IMAGE_WRITER_ARGUMENTS);
int write_tiff_image(IMAGE_WRITER_ARGUMENTS);
int write_jpeg_image(IMAGE_WRITER_ARGUMENTS);
int write_yuv_image(IMAGE_WRITER_ARGUMENTS);
int write_bmp_image(IMAGE_WRITER_ARGUMENTS);
int write_sgi_image(IMAGE_WRITER_ARGUMENTS);
int write_sgi16_image(IMAGE_WRITER_ARGUMENTS);
