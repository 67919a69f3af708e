// Displacement, in the generation this file is compiled for (it is built once per generation):
// the object's displacement shader runs at every vertex of its mesh, in a state at the vertex with
// its texture spaces filled, and the vertex moves along its normal by the answer.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include "fixture.h"
#include "renderer.h"

using namespace stand_in;
using test_support::provided;
using test_support::scene;

namespace {

struct Calls {
    int count = 0;
    double worst_radius = 0, worst_normal = 0; // the largest errors seen
} calls;

// Half a unit outwards everywhere; checks what the state says of the vertex.
int outwards(float* result, RenderState* state, void*) {
    ++calls.count;
    Vector3 object_point;
    mi_point_to_object(state, &object_point, &state->point);
    const Vector3 space1 = state->texture_spaces[1]; // the object-space position
    const double radius =
        std::sqrt(space1.x * space1.x + space1.y * space1.y + space1.z * space1.z);
    calls.worst_radius = std::max({calls.worst_radius, std::fabs(radius - 1.0),
                                   double(std::fabs(object_point.x - space1.x))});
    // The sphere is centred at (0, 0, -5) in camera space: the normal points away from it.
    const Vector3 out{state->point.x, state->point.y, state->point.z + 5};
    const double along =
        (out.x * state->normal.x + out.y * state->normal.y + out.z * state->normal.z) /
        std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z);
    calls.worst_normal = std::max(calls.worst_normal, 1 - along);
    *result = 0.5f;
    return 1;
}
int white(Color* result, RenderState*, void*) {
    *result = Color{1, 1, 1, 1};
    return 1;
}

} // namespace

TEST(Displacement, MovesEveryVertexAlongItsNormalByTheShadersAnswer) {
    calls = {};
    Session session;
    session.provide_shader("outwards", provided(outwards));
    session.provide_shader("white", provided(white));
    session.load(scene(std::string(R"({"generation": ")") + test_support::generation + R"(",
      "camera": {"resolution": [1, 1]}, "options": {"threads": 1},
      "shaders": {"up": {"shader": "outwards"}, "paint": {"shader": "white"}},
      "objects": [{"name": "ball", "shape": "sphere", "center": [0, 0, -5], "radius": 1,
                   "segments": 64, "material": "paint", "displace": "up"}]})"));
    session.init();
    session.render(1);
    EXPECT_EQ(calls.count, (2 * 64 + 1) * (64 + 1)); // every vertex of the grid once
    EXPECT_LT(calls.worst_radius, 1e-4);
    EXPECT_LT(calls.worst_normal, 1e-4);
    float depth = 0;
    session.buffers().depth.get(0, 0, depth);
    EXPECT_NEAR(depth, 5 - 1.5, 2e-3); // the surface moved from radius 1 to 1.5
    session.exit();
}
