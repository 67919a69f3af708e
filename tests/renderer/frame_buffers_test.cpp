// A frame buffer holds its fill after every resize, whether it was kept or made anew; a new one is
// first touched on the render threads.
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

// A frame's buffers kept from the last frame are cleared on the render threads, every one whole,
// a part on each thread; new pages went in parts of at least 2 MiB (the colour buffer at 700 x 500
// in two, the depth buffer whole).
TEST(FrameBuffers, KeptBuffersAreClearedOnTheRenderThreads) {
    for (const auto& [width, height] : {std::pair{37, 23}, std::pair{700, 500}}) {
        FrameBuffers buffers;
        RenderThreads threads(5);
        buffers.resize(width, height, &threads);
        buffers.color.put(width - 1, height - 1, Color{1, 1, 1, 1});
        buffers.color.put(width / 2, height / 2, Color{1, 1, 1, 1});
        buffers.depth.put(0, 0, 3.0f);
        buffers.label.put(width / 2, height / 2, 7u);
        buffers.normal.put(width - 1, height - 1, Vector3{1, 0, 0});
        buffers.resize(width, height, &threads);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                Color c{1, 1, 1, 1};
                float depth = 1;
                unsigned label = 1;
                Vector3 normal{1, 1, 1};
                ASSERT_TRUE(buffers.color.get(x, y, c) && buffers.depth.get(x, y, depth) &&
                            buffers.label.get(x, y, label) && buffers.normal.get(x, y, normal));
                ASSERT_TRUE(c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0 && depth == 0 &&
                            label == 0 && normal.x == 0 && normal.y == 0 && normal.z == 0)
                    << width << " x " << height << ": " << x << ", " << y;
            }
    }
}

// New buffers keep the system's untouched zero pages until a frame is set up on the render
// threads, which touch every page (so that the tiles' first writes do not all fault at once).
TEST(FrameBuffers, NewBuffersAreFirstTouchedOnTheRenderThreads) {
    const int width = 2048, height = 1200; // 39 MB of colour: pages of its own mapping
    const long page = sysconf(_SC_PAGESIZE);
    auto resident = [page](const FrameBuffers& buffers) {
        const auto start = reinterpret_cast<uintptr_t>(buffers.color.row(0));
        const uintptr_t first = (start + page - 1) / page * page;
        const size_t bytes = sizeof(Color) * width * height - (first - start);
        std::vector<unsigned char> pages(bytes / page);
        EXPECT_EQ(mincore(reinterpret_cast<void*>(first), pages.size() * page, pages.data()), 0);
        size_t count = 0;
        for (unsigned char p : pages)
            count += p & 1;
        return double(count) / double(pages.size());
    };
    FrameBuffers buffers;
    buffers.resize(width, height);
#ifndef __SANITIZE_THREAD__ // whose calloc clears what it hands out
    EXPECT_LT(resident(buffers), 0.01);
#endif
    RenderThreads threads(4);
    buffers.resize(width, height, &threads);
    EXPECT_EQ(resident(buffers), 1.0);
    Color c{1, 1, 1, 1};
    ASSERT_TRUE(buffers.color.get(width - 1, height - 1, c));
    EXPECT_TRUE(c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0);
}

// Every buffer's rows start on a 64-byte line when the row is a whole number of lines, so that
// tiles 16 pixels wide never share a line with their neighbours.
TEST(FrameBuffers, RowsStartOnACacheLine) {
    FrameBuffers buffers;
    for (const auto& [width, height] : {std::pair{320, 200}, std::pair{48, 3}, std::pair{1, 1}}) {
        buffers.resize(width, height);
        const auto on_a_line = [](const void* p) {
            return reinterpret_cast<uintptr_t>(p) % 64 == 0;
        };
        EXPECT_TRUE(on_a_line(buffers.color.row(0)) && on_a_line(buffers.depth.row(0)) &&
                    on_a_line(buffers.label.row(0)) && on_a_line(buffers.normal.row(0)))
            << width << " x " << height;
        EXPECT_TRUE(on_a_line(buffers.depth.row(height - 1)) || width % 16 != 0);
    }
}
