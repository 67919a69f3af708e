// Frames, in the generation this file is compiled for (it is built once per generation): the
// whole lifecycle runs per frame, with the camera's frame number set before the inits.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "fixture.h"
#include "renderer.h"

using namespace stand_in;
using test_support::provided;
using test_support::scene;

namespace {

// Log of lifecycle calls in the order they happen, each with the frame number seen at that moment;
// the scene uses one thread, so the order is fixed.
std::vector<std::string> calls;

std::string frame_of(const RenderState* state) {
    return std::to_string(state->camera->frame_number);
}
int framed_material(Color* result, RenderState* state, void*) {
    // Only eye rays are logged, so that the log holds camera samples and no other kind of ray.
    if (state->ray_type == RAY_EYE) calls.push_back("shade " + frame_of(state));
    *result = Color{1, 1, 1, 1};
    return 1;
}
// Null parameters mark the call for the shader as a whole, non-null ones the call for an instance.
// Setting the request to 1 in the first asks for the second.
void framed_init(RenderState* state, void* parameters, int* request) {
    calls.push_back((parameters ? "instance init " : "init ") + frame_of(state));
    *request = 1;
}
void framed_exit(RenderState* state, void* parameters) {
    calls.push_back((parameters ? "instance exit " : "exit ") + frame_of(state));
}

} // namespace

TEST(Frames, EachFrameRunsTheLifecycleWithItsFrameNumberSetBeforeTheInits) {
    calls.clear();
    // The process id keeps test programs running at the same time out of each other's folder.
    const std::filesystem::path pictures =
        std::filesystem::temp_directory_path() / ("frames_test_" + std::to_string(getpid()));
    RunSettings settings;
    settings.output_folder = pictures;
    {
        Session session(settings);
        session.provide_shader("framed", provided(framed_material, "{\"parameters\": []}",
                                                  reinterpret_cast<void*>(framed_init),
                                                  reinterpret_cast<void*>(framed_exit)));
        const std::string text =
            std::string(R"({"generation": ")") + test_support::generation + R"(",
          "camera": {"resolution": [1, 1], "frame": 1}, "options": {"threads": 1},
          "shaders": {"m": {"shader": "framed"}},
          "objects": [{"name": "card", "shape": "quad", "material": "m",
                       "corners": [[-1, -1, -1], [1, -1, -1], [1, 1, -1], [-1, 1, -1]]}]})";
        // Both ends of the range are rendered, and it takes the place of the scene's own frame 1,
        // which is why test.1.png must not appear below.
        EXPECT_EQ(session.run(scene(text), std::make_pair(3, 4)), 0);
    }
    // Frame 3 has to finish with its exits before frame 4 starts its inits; a lifecycle run once
    // around both frames would give a different list.
    const std::vector<std::string> expected = {
        "init 3", "instance init 3", "shade 3", "instance exit 3", "exit 3",
        "init 4", "instance init 4", "shade 4", "instance exit 4", "exit 4"};
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(std::filesystem::exists(pictures / "test.3.png"));
    EXPECT_TRUE(std::filesystem::exists(pictures / "test.4.png"));
    EXPECT_FALSE(std::filesystem::exists(pictures / "test.1.png"));
    std::filesystem::remove_all(pictures);
}

namespace {

// Carries the init's random number to the material. It starts at -1 so that a missing init shows
// up as a negative result.
float drawn_at_init = -1;
void drawing_init(RenderState*, void*, int*) {
#if SHADER_INTERFACE_NEWER
    drawn_at_init = static_cast<float>(mi_drand48());
#else
    drawn_at_init = mi_random();
#endif
}
// Puts the number in the red channel, where the test can read it back from the colour buffer.
int drawn_material(Color* result, RenderState*, void*) {
    *result = Color{drawn_at_init, 0, 0, 1};
    return 1;
}

// What the shader's init drew, as the last frame of the range shows it.
float last_frame_draw(int first, int last) {
    const std::filesystem::path pictures =
        std::filesystem::temp_directory_path() / ("frames_draw_test_" + std::to_string(getpid()));
    RunSettings settings;
    settings.output_folder = pictures;
    Color color{-1, -1, -1, -1};
    {
        Session session(settings);
        session.provide_shader("drawn", provided(drawn_material, "{\"parameters\": []}",
                                                 reinterpret_cast<void*>(drawing_init)));
        const std::string text =
            std::string(R"({"generation": ")") + test_support::generation + R"(",
          "camera": {"resolution": [1, 1]}, "options": {"threads": 1, "seed": 9},
          "shaders": {"m": {"shader": "drawn"}},
          "objects": [{"name": "card", "shape": "quad", "material": "m",
                       "corners": [[-1, -1, -1], [1, -1, -1], [1, 1, -1], [-1, 1, -1]]}]})";
        EXPECT_EQ(session.run(scene(text), std::make_pair(first, last)), 0);
        // The buffers are read after the run and inside the session's scope, when they hold the
        // last frame rendered.
        session.buffers().color.get(0, 0, color);
    }
    std::filesystem::remove_all(pictures);
    return color.r;
}

} // namespace

// Frame 3 is rendered alone, then as the second and as the third frame of a range, with the same
// seed. If the random sequence ran on from frame to frame, the range 1 to 3 would give frame 3 the
// third draw instead of the first. Exact equality therefore needs the sequence to start afresh for
// each frame, before its inits.
TEST(Frames, AFrameOfARangeDrawsAtItsInitsWhatItDrawsRenderedAlone) {
    const float alone = last_frame_draw(3, 3);
    // Rules out the -1 start values, with which the equalities below would hold even if no init
    // had drawn anything.
    EXPECT_GE(alone, 0.0f);
    EXPECT_EQ(last_frame_draw(2, 3), alone);
    EXPECT_EQ(last_frame_draw(1, 3), alone);
}
