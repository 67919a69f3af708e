#include "png_output.h"

#include <algorithm>
#include <cmath>
#include <stb/stb_image_write.h>
#include <system_error>
#include <vector>

namespace stand_in {

bool write_png(const PixelBuffer<Color>& colors, const std::filesystem::path& file,
               std::string& error) {
    const int w = colors.width(), h = colors.height();
    std::vector<unsigned char> rows(static_cast<size_t>(w) * h * 4);
    auto byte = [](float c) {
        return static_cast<unsigned char>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Color c{};
            colors.get(x, y, c);
            unsigned char* p = &rows[4 * (static_cast<size_t>(h - 1 - y) * w + x)];
            p[0] = byte(c.r);
            p[1] = byte(c.g);
            p[2] = byte(c.b);
            p[3] = byte(c.a);
        }
    std::filesystem::path partial = file;
    partial += ".partial";
    if (!stbi_write_png(partial.c_str(), w, h, 4, rows.data(), w * 4)) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        error = file.string() + ": cannot write the picture";
        return false;
    }
    std::error_code failure;
    std::filesystem::rename(partial, file, failure);
    if (failure) {
        std::filesystem::remove(partial, failure);
        error = file.string() + ": cannot write the picture";
        return false;
    }
    return true;
}

} // namespace stand_in
