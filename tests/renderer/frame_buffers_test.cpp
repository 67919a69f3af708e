// A frame buffer holds its fill after every resize, whether it was kept or made anew; a new one is
// first touched on the render threads, in large pages where several of them touch it.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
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
// threads, which touch every page of every buffer (so that the tiles' first writes do not all
// fault at once): at 512 x 512 the five parts on five of eight threads, at 2048 x 1200 each buffer
// in parts on all four threads.
TEST(FrameBuffers, NewBuffersAreFirstTouchedOnTheRenderThreads) {
    const long page = sysconf(_SC_PAGESIZE);
    // The share of a buffer's whole pages that are resident.
    auto resident = [page](const void* row, size_t bytes) {
        const auto start = reinterpret_cast<uintptr_t>(row);
        const uintptr_t first = (start + page - 1) / page * page;
        std::vector<unsigned char> pages((bytes - (first - start)) / page);
        EXPECT_EQ(mincore(reinterpret_cast<void*>(first), pages.size() * page, pages.data()), 0);
        size_t count = 0;
        for (unsigned char p : pages)
            count += p & 1;
        return double(count) / double(pages.size());
    };
    const struct {
        int width, height, threads;
    } cases[] = {{512, 512, 8}, {2048, 1200, 4}}; // buffers of a mapping of their own
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " on " << c.threads);
        const size_t pixels = size_t(c.width) * c.height;
        auto shares = [&](const FrameBuffers& b) {
            return std::vector<double>{resident(b.color.row(0), sizeof(Color) * pixels),
                                       resident(b.depth.row(0), sizeof(float) * pixels),
                                       resident(b.label.row(0), sizeof(unsigned) * pixels),
                                       resident(b.normal.row(0), sizeof(Vector3) * pixels)};
        };
        FrameBuffers buffers;
        buffers.resize(c.width, c.height);
#ifndef __SANITIZE_THREAD__ // whose calloc clears what it hands out
        for (double share : shares(buffers))
            EXPECT_LT(share, 0.01);
#endif
        RenderThreads threads(c.threads);
        buffers.resize(c.width, c.height, &threads);
        EXPECT_EQ(shares(buffers), std::vector<double>(4, 1.0));
        Color colour{1, 1, 1, 1};
        ASSERT_TRUE(buffers.color.get(c.width - 1, c.height - 1, colour));
        EXPECT_TRUE(colour.r == 0 && colour.g == 0 && colour.b == 0 && colour.a == 0);
    }
}

namespace {

// The kilobytes of the bytes from `start` on mapped in large pages, from the process's own map
// (asking for large pages for part of a mapping makes that part a mapping of its own).
long large_page_kilobytes(const void* start, size_t bytes) {
    std::ifstream maps("/proc/self/smaps");
    const auto first = reinterpret_cast<uintptr_t>(start), end = first + bytes;
    bool overlaps = false;
    long kilobytes = 0;
    for (std::string line; std::getline(maps, line);) {
        uintptr_t low = 0, high = 0;
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " ", &low, &high) == 2)
            overlaps = low < end && first < high;
        else if (overlaps && line.rfind("AnonHugePages:", 0) == 0)
            kilobytes += std::stol(line.substr(14));
    }
    return kilobytes;
}

bool large_pages_on_request() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(setting, modes);
    return modes.find("[always]") != std::string::npos ||
           modes.find("[madvise]") != std::string::npos;
}

} // namespace

// New buffers that several threads first touch are mapped in 2 MiB pages where the system gives
// them on request: all of a 2048 x 1200 colour buffer's whole 2 MiB steps but its first and last.
TEST(FrameBuffers, NewBuffersForSeveralThreadsTakeLargePages) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "this calloc touches the pages it hands out";
#endif
    if (!large_pages_on_request()) GTEST_SKIP() << "no large pages on request here";
    FrameBuffers buffers;
    RenderThreads threads(4);
    buffers.resize(2048, 1200, &threads);
    const size_t pixels = size_t(2048) * 1200;
    const long colour_kilobytes = long(sizeof(Color) * pixels / 1024),
               normal_kilobytes = long(sizeof(Vector3) * pixels / 1024);
    EXPECT_GE(large_page_kilobytes(buffers.color.row(0), sizeof(Color) * pixels),
              colour_kilobytes - 2 * 2048);
    EXPECT_GE(large_page_kilobytes(buffers.normal.row(0), sizeof(Vector3) * pixels),
              normal_kilobytes - 2 * 2048);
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
