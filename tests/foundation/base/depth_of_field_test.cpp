// The base depth-of-field lens under both its names, and the unsupported output shaders.
#include <cmath>
#include <string>

#include "depth_of_field.h"
#include "shading_fixtures.h"
#include "unsupported_outputs.h"

namespace {

using DepthOfField = MaterialTest;
using LensFunction = int (*)(Color*, RenderState*, DofParams*);
const LensFunction lenses[] = {soft_dof, lens_depth_of_field};

// The eye ray from the camera's centre towards (0.6, 0, -0.8) meets the plane z = -4 at (3, 0, -4).
void aim(Hit& hit) {
    hit.state.origin = {0, 0, 0};
    hit.state.direction = {0.6f, 0, -0.8f};
}

TEST_F(DepthOfField, ApertureZeroTracesFourIdenticalRaysAndAverages) {
    for (LensFunction lens : lenses) {
        reset_fake_host();
        Hit hit;
        aim(hit);
        fake_host.samples = {{0.1, 0.2}, {0.5, 0.9}, {0.7, 0.3}, {0.99, 0.01}};
        fake_host.eye_traces = {{1, {1, 0, 0, 1}}, {1, {0, 1, 0, 1}}, {1, {0, 0, 1, 1}},
                           {1, {1, 1, 1, 0.5f}}};
        DofParams params{-4, 0};
        Color result{};
        EXPECT_EQ(lens(&result, &hit.state, &params), 1);
        EXPECT_RGBA(result, 0.5f, 0.5f, 0.5f, 0.875f);
        const RendererCall* sample = fake_host.first("sample");
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->scalar_a, 4); // the sample count asked for
        EXPECT_EQ(sample->scalar_b, 2); // two dimensions
        ASSERT_EQ(fake_host.count("trace_eye"), 4);
        for (const RendererCall& call : fake_host.calls) {
            if (call.name != "trace_eye") continue;
            EXPECT_VEC(call.origin, 0, 0, 0);
            EXPECT_VEC(call.direction, 3, 0, -4); // towards the focus point, not normalised
        }
    }
}

TEST_F(DepthOfField, SamplesOfTheDiscAimAtTheFocusPoint) {
    Hit hit;
    aim(hit);
    fake_host.samples = {{0.25, 0}, {1, 0.25}};
    fake_host.eye_traces = {{1, {0.4f, 0.4f, 0.4f, 1}}};
    DofParams params{-4, 0.5f};
    Color result{};
    EXPECT_EQ(soft_dof(&result, &hit.state, &params), 1);
    // r = sqrt(s0) x 0.5 at angle 2 pi s1: (0.25, 0, 0) and (0, 0.5, 0).
    std::vector<const RendererCall*> traces;
    for (const RendererCall& call : fake_host.calls)
        if (call.name == "trace_eye") traces.push_back(&call);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_VEC(traces[0]->origin, 0.25f, 0, 0);
    EXPECT_VEC(traces[0]->direction, 2.75f, 0, -4);
    EXPECT_VEC(traces[1]->origin, 0, 0.5f, 0);
    EXPECT_VEC(traces[1]->direction, 3, -0.5f, -4);
    // Two samples, still divided by 4.
    EXPECT_RGBA(result, 0.2f, 0.2f, 0.2f, 0.5f);
}

// The result is cleared before every trace, so a failed trace adds black.
TEST_F(DepthOfField, FailedTraceAddsBlack) {
    Hit hit;
    aim(hit);
    fake_host.samples = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    fake_host.eye_traces = {{1, {0.8f, 0.4f, 0, 1}}, {0, {0.8f, 0.4f, 0, 1}}};
    DofParams params{-4, 0};
    Color result = {5, 5, 5, 5};
    EXPECT_EQ(soft_dof(&result, &hit.state, &params), 1);
    EXPECT_RGBA(result, 0.2f, 0.1f, 0, 0.25f);
    for (const RendererCall& call : fake_host.calls)
        if (call.name == "trace_eye") EXPECT_RGBA(call.color, 0, 0, 0, 0);
}

// A ray parallel to the focal plane has no focus point: the plain ray is traced once.
TEST_F(DepthOfField, RayParallelToTheFocalPlane) {
    Hit hit;
    hit.state.origin = {1, 2, 3};
    hit.state.direction = {1, 0, 0};
    fake_host.samples = {{0, 0}};
    fake_host.eye_traces = {{1, {0.3f, 0.6f, 0.9f, 1}}};
    DofParams params{-4, 0.5f};
    Color result{};
    EXPECT_EQ(soft_dof(&result, &hit.state, &params), 1);
    EXPECT_RGBA(result, 0.3f, 0.6f, 0.9f, 1);
    EXPECT_EQ(fake_host.count("sample"), 0);
    ASSERT_EQ(fake_host.count("trace_eye"), 1);
    EXPECT_VEC(fake_host.first("trace_eye")->origin, 1, 2, 3);
    EXPECT_VEC(fake_host.first("trace_eye")->direction, 1, 0, 0);
}

using UnsupportedOutputs = MaterialTest;

TEST_F(UnsupportedOutputs, EachSaysSoOncePerCall) {
    const struct {
        int (*shader)(OutputState*, void*);
        const char* text;
    } shaders[] = {
        {out_raisedcosine, "out_raisedcosine shader not supported"},
        {out_underlay, "out_underlay shader not supported"},
        {out_overlay, "out_overlay shader not supported"},
    };
    for (const auto& s : shaders) {
        reset_fake_host();
        OutputState state{};
        EXPECT_EQ(s.shader(&state, nullptr), 0);
        EXPECT_EQ(s.shader(&state, nullptr), 0);
        const std::string said = std::string("mi_error: ") + s.text;
        EXPECT_EQ(fake_host_messages(), std::vector<std::string>({said, said}));
    }
}

} // namespace
