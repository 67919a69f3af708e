// Writes a colour frame buffer as an 8-bit RGBA PNG, rows top to bottom.
#pragma once

#include <filesystem>
#include <string>

#include "frame_buffers.h"

namespace stand_in {

// Channels clamped to [0, 1] and rounded. Written to a temporary name and renamed, so no
// half-written file is left under the final name. False and a message on failure.
bool write_png(const PixelBuffer<Color>& colors, const std::filesystem::path& file,
               std::string& error);

} // namespace stand_in
