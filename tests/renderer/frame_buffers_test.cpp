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
