// The init state of a texture shader's instance, in the generation this file is compiled for (it
// is built once per generation): the first object whose material reaches the texture gives its
// instance, its transforms and, as the point, a point on its surface.
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <string>

#include "fixture.h"
#include "renderer.h"

using namespace stand_in;
using test_support::provided;
using test_support::scene;

namespace {

struct ProbeParameters {
    int id;
    Tag via;
};
struct AtInit {
    Tag instance;
    Vector3 object_point;
};
std::map<int, AtInit> seen_at_init;

int probe_texture(Color* result, RenderState*, ProbeParameters*) {
    *result = Color{1, 1, 1, 1};
    return 1;
}
void probe_init(RenderState* state, ProbeParameters* p, int* request) {
    if (!p) {
        *request = 1;
        return;
    }
    Vector3 object_point;
    mi_point_to_object(state, &object_point, &state->point);
    seen_at_init[p->id] = {state->instance_tag, object_point};
}
int plain_material(Color* result, RenderState*, void*) {
    *result = Color{1, 1, 1, 1};
    return 1;
}

} // namespace

TEST(TextureInit, TheFirstObjectReachingATextureGivesItsInstanceAndASurfacePoint) {
    seen_at_init.clear();
    Session session;
    session.provide_shader("probe", provided(probe_texture, R"({"parameters": [
        {"name": "id", "type": "integer"}, {"name": "via", "type": "texture"}]})",
                                             reinterpret_cast<void*>(probe_init)));
    session.provide_shader("layered", provided(plain_material, R"({"parameters": [
        {"name": "textures", "type": "array", "element": "texture_layer"}]})"));
    // Each object's material names its own probe through a layer; the can's second layer names
    // the ball's probe, which stays the ball's; probe 7 is reached through probe 6 alone.
    session.load(scene(std::string(R"({"generation": ")") + test_support::generation + R"(",
      "camera": {"resolution": [1, 1]}, "options": {"threads": 1},
      "shaders": {
        "p1": {"shader": "probe", "params": {"id": 1}},
        "p2": {"shader": "probe", "params": {"id": 2}},
        "p3": {"shader": "probe", "params": {"id": 3}},
        "p4": {"shader": "probe", "params": {"id": 4}},
        "p5": {"shader": "probe", "params": {"id": 5}},
        "p6": {"shader": "probe", "params": {"id": 6, "via": "p7"}},
        "p7": {"shader": "probe", "params": {"id": 7}},
        "ball paint": {"shader": "layered", "params": {"textures": [{"texture": "p1"}]}},
        "can paint": {"shader": "layered",
                      "params": {"textures": [{"texture": "p2"}, {"texture": "p1"}]}},
        "ring paint": {"shader": "layered", "params": {"textures": [{"texture": "p3"}]}},
        "box paint": {"shader": "layered", "params": {"textures": [{"texture": "p4"}]}},
        "card paint": {"shader": "layered", "params": {"textures": [{"texture": "p5"}]}},
        "floor paint": {"shader": "layered", "params": {"textures": [{"texture": "p6"}]}}
      },
      "objects": [
        {"name": "ball", "shape": "sphere", "center": [1, 2, -6], "radius": 0.75,
         "transform": {"rotate": [0, 30, 0], "scale": 2}, "material": "ball paint"},
        {"name": "can", "shape": "cylinder", "center": [0, 0, -5], "radius": 0.5, "height": 3,
         "material": "can paint"},
        {"name": "ring", "shape": "torus", "center": [0, 1, -5], "major_radius": 1,
         "minor_radius": 0.25, "material": "ring paint"},
        {"name": "box", "shape": "box", "min": [-1, -2, -3], "max": [1, 0, -2],
         "transform": {"translate": [5, 0, 0]}, "material": "box paint"},
        {"name": "card", "shape": "quad", "material": "card paint",
         "corners": [[-1, -1, -1], [1, -1, -1], [1, 1, -1], [-1, 1, -1]]},
        {"name": "floor", "shape": "plane", "center": [0, -1, 0], "size": [4, 2],
         "material": "floor paint"}
      ]})"));
    session.init();
    struct Case {
        int id;
        const char* object;
        Vector3 point; // in object space, by hand
    } cases[] = {
        {1, "ball", {0, 0.75f, 0}}, // centre plus radius along +y; length 0.75 before the scale
        {2, "can", {0, 1.5f, 0}},   // top centre
        {3, "ring", {1, 0.25f, 0}}, // top of the tube
        {4, "box", {-1, -2, -3}},   // min
        {5, "card", {-1, -1, -1}},  // first corner
        {6, "floor", {-2, -1, 1}},  // first corner as the plane is built
        {7, "floor", {-2, -1, 1}},  // reached through probe 6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        ASSERT_EQ(seen_at_init.count(c.id), 1u);
        const AtInit& at = seen_at_init[c.id];
        EXPECT_EQ(at.instance, session.tag(c.object));
        EXPECT_NEAR(at.object_point.x, c.point.x, 1e-4);
        EXPECT_NEAR(at.object_point.y, c.point.y, 1e-4);
        EXPECT_NEAR(at.object_point.z, c.point.z, 1e-4);
    }
    session.exit();
}
