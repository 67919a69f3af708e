// Builds on several render threads: two furs whose sampling rays pass through each other, each
// first reached on a thread of its own, build without waiting on each other for ever.
#include <atomic>
#include <chrono>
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

} // namespace
