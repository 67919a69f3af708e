// The names MultiFormat and Zpictopic give their files: a base name without a known extension or
// frame number, then the frame number and the format's extension.
#pragma once

#include <string>

constexpr int image_format_count = 8;
// By format number: PIC, TGA, TIFF, JPEG, YUV, BMP, SGI, 16-bit SGI.
extern const char* const image_extension_table[image_format_count];

enum NameStyle {
    name_dot_padded = 0, // ".%0*i%s": dot, frame number padded with zeros to `digits`
    name_dot_plain = 1,  // ".%i%s": dot, frame number as it is
    name_padded = 2,     // "%0*i%s": frame number padded with zeros, no dot
};

// More padding than this is not asked for; it also bounds the length of a name.
constexpr int max_frame_digits = 16;

struct FrameNames {
    std::string name;
    std::string alpha_name; // the base with "_alpha" before the frame number
};

// False (names untouched) when the base name is missing or empty.
bool build_frame_names(int frame, const char* base_name, int digits, int format, NameStyle style,
                       FrameNames& names);

// The depth picture's name: base without ".pic" and frame number, then ".<frame>.pic".
bool build_depth_name(const char* base_name, int frame, std::string& name);
