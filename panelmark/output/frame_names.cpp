/*
 * Builds output file names from a user's base name: a recognised four-character extension is cut
 * off first, then a trailing frame number, and the current frame number and an extension are put
 * on. The order matters, since shot.0012.tga shows its number only once .tga is gone. Both
 * builders share these steps and leave the caller's names untouched when they return false.
 */
#include "frame_names.h"

#include <algorithm>
#include <cctype>
#include <cstring>

const char* const image_extension_table[image_format_count] = {".pic", ".tga", ".tif", ".jpg",
                                                               ".yuv", ".bmp", ".sgi", ".sgi"};

namespace {

std::string lower_last_four(const std::string& name) {
    // Needs at least four characters, or the subtraction wraps around and substr throws. Both
    // callers ask for more than four, which also keeps a bare ".tga" from becoming an empty base.
    std::string last = name.substr(name.size() - 4);
    for (char& c : last)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return last;
}

// A dot followed by nothing but digits at the end is a frame number of an earlier name.
void drop_frame_number(std::string& base) {
    if (base.empty()) return;
    size_t i = base.size() - 1;
    while (i > 0 && std::isdigit(static_cast<unsigned char>(base[i])))
        --i;
    // "shot.12" becomes "shot", while "shot12" stays, as the scan stops at the t. A lone trailing
    // dot is dropped too.
    if (base[i] == '.') base.resize(i);
}

std::string frame_number_text(int frame, int width) {
    const bool negative = frame < 0;
    // Widened before negating, since the lowest int has no positive counterpart.
    std::string digits = std::to_string(negative ? -static_cast<long long>(frame) : frame);
    // The sign counts towards the width, as in printf: frame -5 at width 4 gives -005.
    const int used = static_cast<int>(digits.size()) + (negative ? 1 : 0);
    if (width > used) digits.insert(0, static_cast<size_t>(width - used), '0');
    return negative ? "-" + digits : digits;
}

} // namespace

bool build_frame_names(int frame, const char* base_name, int digits, int format, NameStyle style,
                       FrameNames& names) {
    if (base_name == nullptr || *base_name == '\0' || format < 0 || format >= image_format_count)
        return false;
    std::string base(base_name);
    if (base.size() > 4) {
        const std::string last = lower_last_four(base);
        if (std::any_of(std::begin(image_extension_table), std::end(image_extension_table),
                        [&](const char* extension) { return last == extension; }))
            base.resize(base.size() - 4);
    }
    drop_frame_number(base);
    const int width = style == name_dot_plain ? 1 : std::clamp(digits, 0, max_frame_digits);
    const std::string suffix = (style == name_padded ? "" : ".") + frame_number_text(frame, width) +
                               image_extension_table[format];
    names.name = base + suffix;
    names.alpha_name = base + "_alpha" + suffix;
    return true;
}

bool build_depth_name(const char* base_name, int frame, std::string& name) {
    if (base_name == nullptr || *base_name == '\0') return false;
    std::string base(base_name);
    if (base.size() > 4 && lower_last_four(base) == ".pic") base.resize(base.size() - 4);
    drop_frame_number(base);
    name = base + "." + std::to_string(frame) + ".pic";
    return true;
}
