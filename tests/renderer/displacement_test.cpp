// Displacement, in the generation this file is compiled for (it is built once per generation):
// the object's displacement shader runs at every vertex of its mesh, in a state at the vertex with
// its texture spaces filled, and the vertex moves along its normal by the answer. The vertices are
// shared out among the render threads.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "accessors.h"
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

namespace {

std::atomic<int> vertices_on_thread[8];

// Ripples that differ from vertex to vertex, counted by the thread the state names.
int rippled(float* result, RenderState* state, void*) {
    const int thread = thread_index(state);
    if (thread >= 0 && thread < 8) ++vertices_on_thread[thread];
    *result = 0.2f * std::sin(7 * state->point.x) * std::cos(5 * state->point.y);
    return 1;
}

// The depth buffer of a displaced ball rendered on `threads` threads.
std::vector<float> rippled_depths(int threads) {
    for (std::atomic<int>& count : vertices_on_thread)
        count = 0;
    Session session;
    session.provide_shader("rippled", provided(rippled));
    session.provide_shader("white", provided(white));
    session.load(scene(std::string(R"({"generation": ")") + test_support::generation +
                       R"(", "camera": {"resolution": [24, 16]}, "options": {"threads": )" +
                       std::to_string(threads) + R"(},
      "shaders": {"ripples": {"shader": "rippled"}, "paint": {"shader": "white"}},
      "objects": [{"name": "ball", "shape": "sphere", "center": [0, 0, -5], "radius": 1,
                   "segments": 48, "material": "paint", "displace": "ripples"}]})"));
    session.init();
    session.render(1);
    std::vector<float> depths;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            float depth = 0;
            session.buffers().depth.get(x, y, depth);
            depths.push_back(depth);
        }
    session.exit();
    return depths;
}

} // namespace

// Every render thread moves its share of the vertices, in states of its own thread, and the mesh
// is the one a single thread makes.
TEST(Displacement, TheRenderThreadsShareTheVertices) {
    const std::vector<float> alone = rippled_depths(1);
    EXPECT_EQ(vertices_on_thread[0], (2 * 48 + 1) * (48 + 1));
    const std::vector<float> shared = rippled_depths(4);
    for (int t = 0; t < 4; ++t)
        EXPECT_GT(vertices_on_thread[t], 1000) << "thread " << t;
    EXPECT_EQ(vertices_on_thread[0] + vertices_on_thread[1] + vertices_on_thread[2] +
                  vertices_on_thread[3],
              (2 * 48 + 1) * (48 + 1));
    EXPECT_EQ(shared, alone);
    EXPECT_NE(*std::max_element(alone.begin(), alone.end()), 0.0f);
}
