// Furs on several render threads: two furs whose sampling rays pass through each other, each
// first reached on a thread of its own, build without waiting on each other for ever; threads
// drawing one fur at once each search with lists of their own.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "fur_fixture.h"

namespace {

using FurThreads = FurTest;

TEST_F(FurThreads, FursWhoseSamplingRaysCrossBuildWithoutDeadlock) {
    fake_host.threads = 2;
    write_fur("x\nhairs 3\n1 0 0 0 0 0 1\n1 1 0 0 1 0 1\n1 2 0 0 2 0 1\n");
    block.diffuse_from_skin = 1;
    FurInstance* a = make_instance(7);
    FurInstance* b = make_instance(8);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Each sampling ray of one fur passes through the other, as a transparent ray in its volume.
    std::atomic<int> samples{0};
    fake_host.reflection_scene = [&](Color*, RenderState* state, Vector3*) {
        ++samples;
        RenderState through = *state;
        through.volume_tag = state->volume_tag == 7 ? 8 : 7;
        through.ray_type = RAY_TRANSPARENT;
        Color colour = {0, 0, 0, 0};
        FurVolParams params = block;
        furVol(&colour, &through, &params);
        // Give the other thread time to reach its own fur meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return 0;
    };
    auto render_on_thread = [&](int thread_number, Tag key) {
        return std::async(std::launch::async, [&, thread_number, key] {
            ThreadInfo info{thread_number};
            RenderState state = hit.state;
            state.thread_info = &info;
            state.volume_tag = key;
            state.ray_type = RAY_TRANSPARENT;
            Color colour = {0, 0, 0, 0};
            FurVolParams params = block;
            furVol(&colour, &state, &params);
        });
    };
    std::future<void> first = render_on_thread(0, 7);
    std::future<void> second = render_on_thread(1, 8);
    const auto limit = std::chrono::seconds(60);
    if (first.wait_for(limit) != std::future_status::ready ||
        second.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "the two builds wait on each other\n");
        std::_Exit(1);
    }
    EXPECT_EQ(a->needs_build, 0);
    EXPECT_EQ(b->needs_build, 0);
    EXPECT_EQ(samples.load(), 6); // each hair of each fur sampled once
    EXPECT_EQ(count_messages("mi_info: Initialization Completed"), 2);
    for (FurInstance* instance : {a, b})
        for (int t = 0; t < 2; ++t)
            EXPECT_EQ(instance->thread_records[t].mode, FUR_NORMAL);
}

// One hair along x from (0, 0, 0) to (1, 0, 0), opaque at the root and clear at the tip (alpha
// 1 - x), unlit red over blue. Two threads draw it at once, each its own ray down at x: 0.7 and
// 0.85 cross different cells, so a thread searching the other's cells would miss its hit.
TEST_F(FurThreads, ThreadsDrawingOneFurAtOnceDoNotDisturbEachOther) {
    fake_host.threads = 2;
    write_fur("one hair\nhairs 1\n1 0 0 0 1 0 0\n");
    block.root_radius = 0.1f;
    block.tip_radius = 0.05f;
    block.root_transparency = 0;
    block.tip_transparency = 1;
    block.unlit = 1;
    block.diffuse_color = {1, 0, 0, 1};
    block.coverage_threshold = 5;
    ASSERT_NE(make_instance(7), nullptr);
    auto draw = [&](ThreadInfo* info, float x) {
        RenderState state = hit.state;
        state.thread_info = info;
        state.ray_type = RAY_TRANSPARENT;
        state.origin = {x, 0, 5};
        state.point = {x, 0, -5};
        state.direction = {0, 0, -1};
        Color result = {0, 0, 1, 0.5f};
        FurVolParams params = block;
        furVol(&result, &state, &params);
        return result;
    };
    ThreadInfo first_thread{0}, second_thread{1};
    draw(&first_thread, 0.7f); // the build, on one thread
    auto draw_many = [&](ThreadInfo* info, float x) {
        return std::async(std::launch::async, [&, info, x] {
            int wrong = 0;
            for (int k = 0; k < 2000; ++k) {
                const Color result = draw(info, x);
                // Opacity 2 (1 - x) of red, the rest of the blue behind.
                if (std::fabs(result.r - 2 * (1 - x)) > 1e-5f ||
                    std::fabs(result.b - (1 - 2 * (1 - x))) > 1e-5f)
                    ++wrong;
            }
            return wrong;
        });
    };
    std::future<int> first = draw_many(&first_thread, 0.7f);
    std::future<int> second = draw_many(&second_thread, 0.85f);
    EXPECT_EQ(first.get(), 0);
    EXPECT_EQ(second.get(), 0);
}

} // namespace
