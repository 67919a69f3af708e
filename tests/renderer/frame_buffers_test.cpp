// A frame buffer holds its fill after every resize, whether it was kept or made anew.
#include <cmath>
#include <gtest/gtest.h>

#include "frame_buffers.h"

using namespace stand_in;

namespace {

bool every_pixel(const PixelBuffer<float>& buffer, float expected) {
    for (int y = 0; y < buffer.height(); ++y)
        for (int x = 0; x < buffer.width(); ++x) {
            float value = -1;
            if (!buffer.get(x, y, value) || value != expected) return false;
        }
    return true;
}

} // namespace

TEST(FrameBuffers, EveryResizeLeavesTheFill) {
    PixelBuffer<float> buffer;
    buffer.resize(300, 200, 0.0f);
    EXPECT_TRUE(every_pixel(buffer, 0.0f));
    buffer.put(7, 5, 2.5f);
    buffer.resize(300, 200, 0.0f); // kept, written: cleared
    EXPECT_TRUE(every_pixel(buffer, 0.0f));
    buffer.resize(300, 200, 0.25f); // kept, filled
    EXPECT_TRUE(every_pixel(buffer, 0.25f));
    buffer.resize(300, 200, 0.0f); // kept, not zero: cleared
    EXPECT_TRUE(every_pixel(buffer, 0.0f));
    buffer.resize(3, 2, -0.0f); // made anew; negative zero is not all zero bits
    float value = 1;
    ASSERT_TRUE(buffer.get(2, 1, value));
    EXPECT_TRUE(value == 0.0f && std::signbit(value));
    buffer.resize(0, 0, 0.0f);
    EXPECT_FALSE(buffer.get(0, 0, value));
}

// A frame's buffers kept from the last frame are cleared on the render threads, every one whole.
TEST(FrameBuffers, KeptBuffersAreClearedOnTheRenderThreads) {
    FrameBuffers buffers;
    RenderThreads threads(5);
    buffers.resize(37, 23, &threads);
    buffers.color.put(36, 22, Color{1, 1, 1, 1});
    buffers.depth.put(0, 0, 3.0f);
    buffers.label.put(18, 11, 7u);
    buffers.resize(37, 23, &threads);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            Color c{1, 1, 1, 1};
            float depth = 1;
            unsigned label = 1;
            Vector3 normal{1, 1, 1};
            ASSERT_TRUE(buffers.color.get(x, y, c) && buffers.depth.get(x, y, depth) &&
                        buffers.label.get(x, y, label) && buffers.normal.get(x, y, normal));
            EXPECT_TRUE(c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0 && depth == 0 &&
                        label == 0 && normal.x == 0 && normal.y == 0 && normal.z == 0)
                << x << ", " << y;
        }
}
