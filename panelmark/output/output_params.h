// Parameter blocks of the output shaders, in the order the scene declares them.
#pragma once

#include "records.h"

struct MultiFormatParams {
    const char* base_name;
    int digits;       // least number of digits of the frame number (padded styles)
    int jpeg_quality; // clamped to [1, 100]
    int write_tga;
    int write_tif;
    int write_jpg;
    int write_yuv;
    int write_bmp;
    int write_sgi; // 16-bit channels when sgi_16bit is on
    int sgi_16bit;
    int write_pic;
    int compress; // handed to every writer but JPEG, YUV and BMP
    int frame_dot_padded;
    int frame_dot_plain;
    int spare;
    int no_alpha;
    int alpha_in_file;
};
ASSERT_FIELD_ORDER(MultiFormatParams, base_name, digits, jpeg_quality, write_tga, write_tif,
                   write_jpg, write_yuv, write_bmp, write_sgi, sgi_16bit, write_pic, compress,
                   frame_dot_padded, frame_dot_plain, spare, no_alpha, alpha_in_file);

struct ShowHideParams {
    ParamArray<int> labels;
    int invert;
    Color color;
};
ASSERT_FIELD_ORDER(ShowHideParams, labels, invert, color);

struct ZpictopicParams {
    const char* base_name;
    int near_grey;
    int far_grey;
    int auto_near;
    int spare_a;
    int auto_far;
    int spare_b;
    float near_depth;
    float far_depth;
};
ASSERT_FIELD_ORDER(ZpictopicParams, base_name, near_grey, far_grey, auto_near, spare_a, auto_far,
                   spare_b, near_depth, far_depth);
