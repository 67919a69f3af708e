/*
 * Decodes a picture file into float colours once and then samples it by texture coordinates. load
 * fills texels_ bottom row first, and lookup blends four neighbours that texel fetches with
 * wrapping. Until a load succeeds texels_ is empty and lookup returns transparent black.
 */
#include "image_texture.h"

#include <cmath>
#include <stb/stb_image.h>

namespace stand_in {

bool ImageTexture::load(const std::filesystem::path& file, std::string& error) {
    int w = 0, h = 0, channels = 0;
    // The final 4 makes stb_image deliver four bytes per pixel whatever the file holds, which the
    // stride below depends on.
    unsigned char* pixels = stbi_load(file.c_str(), &w, &h, &channels, 4);
    if (!pixels) {
        error = file.string() + ": cannot read the image (" + stbi_failure_reason() + ")";
        return false;
    }
    width_ = w;
    height_ = h;
    texels_.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // stb_image puts the top row first, so rows are flipped: with h = 3, row 0 here reads
            // source row 2.
            const unsigned char* p = pixels + 4 * (static_cast<size_t>(h - 1 - y) * w + x);
            texels_[static_cast<size_t>(y) * w + x] = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f,
                                                       p[3] / 255.0f};
        }
    stbi_image_free(pixels);
    return true;
}

Color ImageTexture::texel(int x, int y) const {
    // C++ remainders keep the sign, hence the correction below: at width 4, x = -1 stays -1 and
    // then becomes 3.
    x %= width_;
    y %= height_;
    if (x < 0) x += width_;
    if (y < 0) y += height_;
    return texels_[static_cast<size_t>(y) * width_ + x];
}

Color ImageTexture::lookup(float u, float v) const {
    if (texels_.empty()) return {0, 0, 0, 0};
    // Texel centres lie at half steps. At width 4, u = 0 gives fx = -0.5, so texels -1 (wrapped to
    // 3) and 0 weigh half each.
    const float fx = u * width_ - 0.5f, fy = v * height_ - 0.5f;
    const float x0 = std::floor(fx), y0 = std::floor(fy);
    const float ax = fx - x0, ay = fy - y0;
    const int ix = static_cast<int>(x0), iy = static_cast<int>(y0);
    const Color c00 = texel(ix, iy), c10 = texel(ix + 1, iy), c01 = texel(ix, iy + 1),
                c11 = texel(ix + 1, iy + 1);
    auto mix = [&](float a, float b, float c, float d) {
        return (a * (1 - ax) + b * ax) * (1 - ay) + (c * (1 - ax) + d * ax) * ay;
    };
    return {mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g),
            mix(c00.b, c10.b, c01.b, c11.b), mix(c00.a, c10.a, c01.a, c11.a)};
}

} // namespace stand_in
