// Image textures: read once with stb_image, looked up bilinearly with wrapping.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "basic_types.h"

namespace stand_in {

class ImageTexture {
  public:
    // False and a message when the file cannot be read.
    bool load(const std::filesystem::path& file, std::string& error);
    // (u, v) in [0, 1) tiles; v = 0 is the bottom row of the picture.
    Color lookup(float u, float v) const;
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    Color texel(int x, int y) const;
    int width_ = 0, height_ = 0;
    std::vector<Color> texels_; // row 0 at the bottom
};

} // namespace stand_in
