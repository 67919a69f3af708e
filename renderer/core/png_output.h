// Writes a colour frame buffer as an 8-bit RGBA PNG, rows top to bottom.
#pragma once

#include <filesystem>
#include <string>

#include "frame_buffers.h"
#include "tiles.h"

namespace stand_in {

// Channels clamped to [0, 1] and rounded to the nearest of 256 levels (NaN gives 0).
// Written under a temporary name in the target's folder and renamed once every write and the
// close succeeded, so that a failure leaves the previous picture as it was. False and a message
// naming the file on failure. The rows are compressed in strips on up to `threads` threads,
// started for this picture.
bool write_png(const PixelBuffer<Color>& colors, const std::filesystem::path& file,
               std::string& error, int threads = 1);
// The same on threads already started (a session's render threads).
bool write_png(const PixelBuffer<Color>& colors, const std::filesystem::path& file,
               std::string& error, RenderThreads& threads);

} // namespace stand_in
