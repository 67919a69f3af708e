// Parameter blocks of the output shaders, in the order the scene declares them.
#pragma once

#include "parameter_fields.h"
#include "records.h"

// Describes the settings of the output shaders as X-macro lists, each turned into a struct by
// handing DECLARE_FIELD to the list, so type, name and position are written in one place. The
// shaders take a pointer to such a block, so moving, inserting or dropping an entry shifts the
// members after it against the data the scene supplies. Notes inside a list have to be block
// comments, because backslash lines are joined before comments are removed and a // would swallow
// the remaining entries.
#define MULTI_FORMAT_FIELDS(X)                                                                     \
    X(const char*, base_name)                                                                      \
    X(int, digits)       /* least number of digits of the frame number (padded styles) */          \
    X(int, jpeg_quality) /* clamped to [1, 100] */                                                 \
    X(int, write_tga)                                                                              \
    X(int, write_tif)                                                                              \
    X(int, write_jpg)                                                                              \
    X(int, write_yuv)                                                                              \
    X(int, write_bmp)                                                                              \
    X(int, write_sgi) /* 16-bit channels when sgi_16bit is on */                                   \
    X(int, sgi_16bit)                                                                              \
    X(int, write_pic)                                                                              \
    X(int, compress) /* handed to every writer but JPEG, YUV and BMP */                            \
    X(int, frame_dot_padded)                                                                       \
    X(int, frame_dot_plain)                                                                        \
    X(int, spare)                                                                                  \
    X(int, no_alpha)                                                                               \
    X(int, alpha_in_file)
struct MultiFormatParams {
    MULTI_FORMAT_FIELDS(DECLARE_FIELD)
};

// An invert other than 0 flips the list test. An empty list therefore paints no pixel normally and
// every pixel when inverted.
#define SHOW_HIDE_FIELDS(X)                                                                        \
    X(ParamArray<int>, labels)                                                                     \
    X(int, invert)                                                                                 \
    X(Color, color)
struct ShowHideParams {
    SHOW_HIDE_FIELDS(DECLARE_FIELD)
};

// The two ends of the range are chosen separately: near_depth counts only while auto_near is 0,
// and far_depth only while auto_far is 0. The near grey may be the larger one, which makes close
// surfaces bright. The spare entries hold their places in the block, so auto_far and the depths
// keep their positions.
#define ZPICTOPIC_FIELDS(X)                                                                        \
    X(const char*, base_name)                                                                      \
    X(int, near_grey)                                                                              \
    X(int, far_grey)                                                                               \
    X(int, auto_near)                                                                              \
    X(int, spare_a)                                                                                \
    X(int, auto_far)                                                                               \
    X(int, spare_b)                                                                                \
    X(float, near_depth)                                                                           \
    X(float, far_depth)
struct ZpictopicParams {
    ZPICTOPIC_FIELDS(DECLARE_FIELD)
};
