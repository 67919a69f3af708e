// The frame buffers of a render: colour, depth, label, normal; float, unclamped, row 0 at the
// bottom. Every access checks its bounds.
#pragma once

#include <vector>

#include "basic_types.h"

namespace stand_in {

template <class Pixel> class PixelBuffer {
  public:
    void resize(int width, int height, Pixel fill) {
        width_ = width;
        height_ = height;
        pixels_.assign(static_cast<size_t>(width) * height, fill);
    }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    bool get(int x, int y, Pixel& out) const {
        if (!inside(x, y)) return false;
        out = pixels_[static_cast<size_t>(y) * width_ + x];
        return true;
    }
    bool put(int x, int y, const Pixel& value) {
        if (!inside(x, y)) return false;
        pixels_[static_cast<size_t>(y) * width_ + x] = value;
        return true;
    }
    // Row y's pixels, left to right; null outside the buffer.
    const Pixel* row(int y) const {
        return y >= 0 && y < height_ ? pixels_.data() + static_cast<size_t>(y) * width_ : nullptr;
    }
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    int width_ = 0, height_ = 0;
    std::vector<Pixel> pixels_;
};

// The kinds of buffer a FrameBuffer handle of the interface names.
enum class BufferKind { color, depth, label, normal };

struct FrameBuffers {
    PixelBuffer<Color> color;
    PixelBuffer<float> depth;
    PixelBuffer<unsigned> label;
    PixelBuffer<Vector3> normal;
    // Handles handed to shaders: addresses of these markers.
    BufferKind handles[4] = {BufferKind::color, BufferKind::depth, BufferKind::label,
                             BufferKind::normal};

    void resize(int width, int height) {
        color.resize(width, height, Color{0, 0, 0, 0});
        depth.resize(width, height, 0.0f);
        label.resize(width, height, 0u);
        normal.resize(width, height, Vector3{0, 0, 0});
    }
    void* handle(BufferKind kind) { return &handles[static_cast<int>(kind)]; }
    // The kind a handle names, or false when it names none of these buffers.
    bool kind_of(const void* handle, BufferKind& kind) const {
        for (const BufferKind& k : handles)
            if (handle == &k) {
                kind = k;
                return true;
            }
        return false;
    }
};

} // namespace stand_in
