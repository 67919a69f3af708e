// Volumes on shadow rays, in the generation this file is compiled for (it is built once per
// generation): where a shadow ray crosses a container, the container's material runs at each
// crossing and its volume on the part inside, after the material of the crossing that leaves it,
// with the light ray as the shadow state's parent; in simple and in segment shadows.
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "fixture.h"
#include "renderer.h"

using namespace stand_in;
using test_support::provided;
using test_support::scene;

namespace {

struct Seen {
    std::string who;
    int parent_ray_type;
    double distance;
};
std::vector<Seen> seen;
Color arrived{-1, -1, -1, -1};

struct LitParameters {
    Tag lamp;
};

int lit_card(Color* result, RenderState* state, LitParameters* p) {
    Vector3 direction;
    float cosine;
    if (state->ray_type == RAY_EYE) mi_trace_light(&arrived, &direction, &cosine, state, p->lamp);
    *result = Color{1, 1, 1, 1};
    return 1;
}
int lamp(Color* result, RenderState* state, void*) {
    if (state->ray_type != RAY_LIGHT) return 1;
    *result = Color{1, 1, 1, 1};
    return mi_trace_shadow(result, state);
}
int glass(Color* result, RenderState* state, void*) {
    if (state->ray_type != RAY_SHADOW) {
        seen.push_back({"glass on another ray", 0, 0});
        return 0;
    }
    seen.push_back({state->back_side ? "glass leaving" : "glass entering", state->parent->ray_type,
                    state->distance});
    return mi_trace_shadow_seg(result, state);
}
int fog(Color* result, RenderState* state, void*) {
    seen.push_back({state->ray_type == RAY_SHADOW ? "fog on the shadow ray" : "fog elsewhere",
                    state->parent->ray_type, state->distance});
    result->r *= 0.5f;
    result->g *= 0.5f;
    result->b *= 0.5f;
    return 1;
}

// Renders the card's middle (0, 0, -5) lit from the lamp at x = z + 5 on the path to it, behind a
// box of glass and fog across that path, entered at x = 0.8 and left at x = 2.2, out of the
// camera's sight.
void render_lit_card(const char* mode, double lamp_x) {
    seen.clear();
    arrived = Color{-1, -1, -1, -1};
    Session session;
    session.provide_shader("lit", provided(lit_card, R"({"parameters": [
        {"name": "lamp", "type": "light"}]})"));
    session.provide_shader("lamp", provided(lamp));
    session.provide_shader("glass", provided(glass));
    session.provide_shader("fog", provided(fog));
    session.load(scene(std::string(R"({"generation": ")") + test_support::generation + R"(",
      "camera": {"resolution": [1, 1]},
      "options": {"threads": 1, "shadow_mode": ")" +
                       mode + R"("},
      "shaders": {"card": {"shader": "lit", "params": {"lamp": "lamp"}},
                  "lamp": {"shader": "lamp"}, "glass": {"shader": "glass"},
                  "fog": {"shader": "fog"}},
      "lights": [{"name": "lamp", "shader": "lamp", "position": [)" +
                       std::to_string(lamp_x) + ", 0, " + std::to_string(lamp_x - 5) + R"(]}],
      "objects": [
        {"name": "card", "shape": "quad", "material": "card",
         "corners": [[-1, -1, -5], [1, -1, -5], [1, 1, -5], [-1, 1, -5]]},
        {"name": "box", "shape": "box", "material": "glass", "volume": "fog",
         "min": [0.8, -0.5, -4.5], "max": [2.2, 0.5, -2.5]}]})"));
    session.init();
    session.render(1);
    session.exit();
}

const double step = std::sqrt(2.0); // along the path, per unit of x

} // namespace

TEST(ShadowVolumes, TheContainersVolumeRunsOnThePartInsideAfterItsMaterial) {
    for (const char* mode : {"simple", "segment"}) {
        SCOPED_TRACE(mode);
        render_lit_card(mode, 3);
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0].who, "glass entering");
        EXPECT_NEAR(seen[0].distance, 0.8 * step, 1e-4);
        EXPECT_EQ(seen[1].who, "glass leaving");
        EXPECT_NEAR(seen[1].distance, 2.2 * step, 1e-4);
        EXPECT_EQ(seen[2].who, "fog on the shadow ray");
        EXPECT_EQ(seen[2].parent_ray_type, RAY_LIGHT);
        EXPECT_NEAR(seen[2].distance, 1.4 * step, 1e-4); // the part inside
        EXPECT_EQ(seen[0].parent_ray_type, RAY_LIGHT);
        EXPECT_NEAR(arrived.r, 0.5f, 1e-6);
    }
}

TEST(ShadowVolumes, ALightInsideAContainerHasItsVolumeRunFromTheWallToTheLight) {
    for (const char* mode : {"simple", "segment"}) {
        SCOPED_TRACE(mode);
        render_lit_card(mode, 1.5); // the lamp inside the box
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].who, "glass entering");
        EXPECT_NEAR(seen[0].distance, 0.8 * step, 1e-4);
        EXPECT_EQ(seen[1].who, "fog on the shadow ray");
        EXPECT_EQ(seen[1].parent_ray_type, RAY_LIGHT);
        EXPECT_NEAR(seen[1].distance, 0.7 * step, 1e-4); // from the wall to the lamp
        EXPECT_NEAR(arrived.r, 0.5f, 1e-6);
    }
}
