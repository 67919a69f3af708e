// The container framework, in the generation this file is compiled for (it is built once per
// generation), instantiated with a content of up to two spheres and rendered by the stand-in:
// each ray kind's behaviour at the container and at a content hit.
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "container_framework.h"
#include "fixture.h"
#include "renderer.h"
#include "vector_arithmetic.h"

using namespace stand_in;
using test_support::provided;
using test_support::scene;

namespace {

// The test content: spheres given in internal space (the scenes' camera space is world space).
struct SphereParams {
    MaterialParams material;
    Vector3 center_a;
    float radius_a; // 0: no content, and the instance gets no records
    Vector3 center_b;
    float radius_b; // 0: one sphere
    int max_hits;   // 0: the options' maximum trace depth + 5
};
constexpr const char* sphere_declaration = R"({"parameters": [
    {"name": "material", "type": "material"},
    {"name": "center_a", "type": "vector"}, {"name": "radius_a", "type": "scalar"},
    {"name": "center_b", "type": "vector"}, {"name": "radius_b", "type": "scalar"},
    {"name": "max_hits", "type": "integer"}]})";

struct Spheres {
    Vector3 center[2];
    float radius[2];
    int max_hits;
};

struct NoTail {};

struct SpherePair {
    using Block = SphereParams;
    using Content = Spheres;
    using Tail = NoTail;
    using Key = Tag;
    using Record = VolumeRecord<SpherePair>;
    static Key call_key(RenderState* state, Block*) { return state->instance_tag; }
    static Key record_key(const Record& record) { return record.instance_tag; }
    static inline int allocations_left = -1; // -1: no limit
    static void* allocate(std::size_t size) {
        if (allocations_left == 0) return nullptr;
        if (allocations_left > 0) --allocations_left;
        return std::malloc(size);
    }
    static void release(void* block) { std::free(block); }
    static void free_record(Record&) {}
    static void free_content(Content* content) { std::free(content); }

    // Near side: where the segment enters a sphere; far side: where it leaves one.
    static int content_hit(RenderState* state, Vector3 p0, Vector3 p1, Content* spheres,
                           Vector3* normal, Vector3* point, Record* record, int near_flag);
};
using Shaders = ContainerShaders<SpherePair>;

int SpherePair::content_hit(RenderState* state, Vector3 p0, Vector3 p1, Content* spheres,
                            Vector3* normal, Vector3* point, Record* record, int near_flag) {
    const bool near = Shaders::near_side(state, *record, near_flag);
    record->hit_kind = 0;
    const Vector3 d = p1 - p0;
    const float a = dot(d, d);
    if (a < 1e-12f) return 0;
    float best = 2;
    int which = -1;
    for (int s = 0; s < 2; ++s) {
        if (spheres->radius[s] <= 0) continue;
        const Vector3 m = p0 - spheres->center[s];
        const float b = dot(m, d);
        const float c = dot(m, m) - spheres->radius[s] * spheres->radius[s];
        const float disc = b * b - a * c;
        if (disc < 0) continue;
        const float t = near ? (-b - std::sqrt(disc)) / a : (-b + std::sqrt(disc)) / a;
        if (t >= 1e-4f && t <= 1 && t < best) best = t, which = s;
    }
    if (which < 0) return 0;
    *point = p0 + d * best;
    const Vector3 outward = normalized_unless_zero(*point - spheres->center[which]);
    *normal = near ? outward : -outward;
    return 1;
}

void sphere_init(RenderState* state, SphereParams* block, int* request) {
    if (!block) {
        Shaders::alloc_volume_lists();
        if (request) *request = 1;
        return;
    }
    if (!(block->radius_a > 0)) return;
    auto* spheres = static_cast<Spheres*>(std::malloc(sizeof(Spheres)));
    *spheres = {{block->center_a, block->center_b},
                {block->radius_a, block->radius_b},
                block->max_hits != 0 ? block->max_hits : state->options->max_trace_depth + 5};
    if (!Shaders::add_instance_records(state->instance_tag, spheres, [](auto&, int) {})) {
        std::free(spheres);
    }
}
void sphere_exit(RenderState*, SphereParams* block) {
    if (!block) Shaders::free_volume_lists();
}
int sphere_material(Color* result, RenderState* state, SphereParams* block) {
    return Shaders::material_shader(result, state, block);
}
int sphere_volume(Color* result, RenderState* state, void*) {
    return Shaders::volume_shader(result, state);
}

// A flat colour on every ray but shadow rays.
struct FlatParams {
    Color color;
};
int flat(Color* result, RenderState* state, FlatParams* p) {
    if (state->ray_type == RAY_SHADOW) return 1;
    *result = p->color;
    return 1;
}
// A perfect mirror.
int mirror(Color* result, RenderState* state, void*) {
    Vector3 direction;
    mi_reflection_dir(&direction, state);
    *result = Color{0, 0, 0, 0};
    mi_trace_reflection(result, state, &direction);
    return 1;
}

// A card that records the light arriving at its point and, first, at a point of its own choice.
Color arrived{-1, -1, -1, -1};
Color arrived_elsewhere{-1, -1, -1, -1};
struct LitParams {
    Tag lamp;
    Vector3 elsewhere; // (0, 0, 0): none
};
int lit_card(Color* result, RenderState* state, LitParams* p) {
    if (state->ray_type == RAY_SHADOW) return 1;
    Vector3 direction;
    float cosine;
    if (p->elsewhere.x != 0 || p->elsewhere.y != 0 || p->elsewhere.z != 0) {
        const Vector3 kept = state->point;
        state->point = p->elsewhere;
        mi_trace_light(&arrived_elsewhere, &direction, &cosine, state, p->lamp);
        state->point = kept;
    }
    mi_trace_light(&arrived, &direction, &cosine, state, p->lamp);
    *result = Color{1, 1, 1, 1};
    return 1;
}
// A white lamp (a base light's block) that traces its shadows.
int lamp(Color* result, RenderState* state, LightParams*) {
    *result = Color{1, 1, 1, 1};
    if (state->ray_type != RAY_LIGHT) return 1;
    return mi_trace_shadow(result, state);
}
// The same lamp without shadows, so that only the content's own shadows dim it.
int unshadowed_lamp(Color* result, RenderState*, LightParams*) {
    *result = Color{1, 1, 1, 1};
    return 1;
}
// The unshadowed lamp that notes which side of the lit surface its light ray came from.
int lit_back_side = -1;
int side_noting_lamp(Color* result, RenderState* state, LightParams*) {
    lit_back_side = state->back_side;
    *result = Color{1, 1, 1, 1};
    return 1;
}

void provide_all(Session& session) {
    session.provide_shader("spheres", provided(sphere_material, sphere_declaration,
                                               reinterpret_cast<void*>(sphere_init),
                                               reinterpret_cast<void*>(sphere_exit)));
    session.provide_shader("spheres_inside", provided(sphere_volume));
    session.provide_shader("flat", provided(flat, R"({"parameters": [
        {"name": "color", "type": "color"}]})"));
    session.provide_shader("mirror", provided(mirror));
    session.provide_shader("lit", provided(lit_card, R"({"parameters": [
        {"name": "lamp", "type": "light"}, {"name": "elsewhere", "type": "vector"}]})"));
    session.provide_shader("lamp", provided(lamp, R"({"parameters": [
        {"include": "light_params"}]})"));
    session.provide_shader("unshadowed_lamp", provided(unshadowed_lamp, R"({"parameters": [
        {"include": "light_params"}]})"));
    session.provide_shader("side_noting_lamp", provided(side_noting_lamp, R"({"parameters": [
        {"include": "light_params"}]})"));
}

std::string scene_text(const std::string& body) {
    return std::string(R"({"generation": ")") + test_support::generation + R"(", )" + body + "}";
}

// One pixel looking down -z from the origin.
Color render_pixel(const std::string& body, Session& session) {
    provide_all(session);
    session.load(scene(scene_text(body)));
    session.init();
    session.render(1);
    Color c{};
    session.buffers().color.get(0, 0, c);
    return c;
}

std::string container(const std::string& material, const std::string& content) {
    return R"("container": {"shader": "spheres", "params": {"material": )" + material + ", " +
           content + "}}";
}

// The container, a box from z = -4 to -6, in front of a back card at z = -10.
std::string through_box(const std::string& container_shader, const std::string& more_shaders = "") {
    return R"("camera": {"resolution": [1, 1]}, "options": {"threads": 1},
      "shaders": {)" + container_shader + R"(,
        "back": {"shader": "flat", "params": {"color": [0.25, 0.5, 0.75, 1]}},
        "inside": {"shader": "spheres_inside"})" + more_shaders + R"(},
      "objects": [
        {"name": "back", "shape": "quad", "material": "back",
         "corners": [[-5, -5, -10], [5, -5, -10], [5, 5, -10], [-5, 5, -10]]},
        {"name": "box", "shape": "box", "material": "container", "volume": "inside",
         "min": [-1, -1, -6], "max": [1, 1, -4]}])";
}

void expect_color(const Color& c, float r, float g, float b) {
    EXPECT_NEAR(c.r, r, 1e-5);
    EXPECT_NEAR(c.g, g, 1e-5);
    EXPECT_NEAR(c.b, b, 1e-5);
}

constexpr const char* orange_constant =
    R"({"mode": 0, "diffuse": [0.9, 0.3, 0.1, 1], "ior": 1.5, "reflectivity": 0.5})";

} // namespace

TEST(ContainerFramework, ARayMissingTheContentSeesStraightThroughDespiteTheIor) {
    Session session;
    const Color c = render_pixel(
        through_box(container(orange_constant, R"("center_a": [0.7, 0.7, -5], "radius_a": 0.2)")),
        session);
    expect_color(c, 0.25f, 0.5f, 0.75f);
    session.exit();
}

TEST(ContainerFramework, AContentHitIsShadedWithTheContainersMaterial) {
    Session session;
    const Color c = render_pixel(
        through_box(container(orange_constant, R"("center_a": [0, 0, -5], "radius_a": 0.5)")),
        session);
    // Mode 0: the diffuse colour; reflectivity 0.5 mixes in the mirror ray, which leaves the
    // container through its front towards nothing.
    expect_color(c, 0.45f, 0.15f, 0.05f);
    session.exit();
}

TEST(ContainerFramework, WithoutRecordsTheContainerIsItsTransparentBaseMaterialAndTheBlockIsKept) {
    Session session;
    const Color c = render_pixel(through_box(container(orange_constant, R"("radius_a": 0)")),
                                 session);
    expect_color(c, 0.25f, 0.5f, 0.75f);
    const auto* block = static_cast<const SphereParams*>(session.parameters("container"));
    EXPECT_EQ(block->material.transparency, 0.0f);
    EXPECT_EQ(block->material.reflectivity, 0.5f);
    session.exit();
}

namespace {

// The card's middle (0, 0, -5) is lit from (3, 0, -2); the container box lies across that path,
// entered at (2.2, 0, -2.8) and left at (0.8, 0, -4.2), out of the camera's sight.
std::string lit_through_box(const std::string& content, const char* mode,
                            const char* elsewhere = "[0, 0, 0]") {
    return std::string(R"("camera": {"resolution": [1, 1]},
      "options": {"threads": 1, "shadow_mode": ")") + mode + R"("},
      "shaders": {)" +
           container(R"({"mode": 0, "diffuse": [0.9, 0.3, 0.1, 1], "transparency": 0.75,
                         "lights": ["lamp"]})",
                     content) +
           R"(, "inside": {"shader": "spheres_inside"},
        "card": {"shader": "lit", "params": {"lamp": "lamp", "elsewhere": )" + elsewhere + R"(}},
        "lamp": {"shader": "lamp"}},
      "lights": [{"name": "lamp", "shader": "lamp", "position": [3, 0, -2]}],
      "objects": [
        {"name": "card", "shape": "quad", "material": "card",
         "corners": [[-1, -1, -5], [1, -1, -5], [1, 1, -5], [-1, 1, -5]]},
        {"name": "box", "shape": "box", "material": "container", "volume": "inside",
         "min": [0.8, -0.5, -4.5], "max": [2.2, 0.5, -2.5]}])";
}

} // namespace

TEST(ContainerFramework, AShadowRayIsFilteredOnlyWithContentBetweenItsTwoCrossings) {
    struct Case {
        const char* content;
        Color expected; // the container's shadow: transparency 0.75 lets diffuse / 2 + 1/2 pass
    };
    const Case cases[] = {
        {R"("center_a": [1.5, 0, -3.5], "radius_a": 0.3)", {0.95f, 0.65f, 0.55f, 0}},
        {R"("center_a": [1.0, 0.3, -2.7], "radius_a": 0.15)", {1, 1, 1, 0}},
    };
    for (const char* mode : {"simple", "segment"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode) + " " + c.content);
            arrived = Color{-1, -1, -1, -1};
            Session session;
            render_pixel(lit_through_box(c.content, mode), session);
            expect_color(arrived, c.expected.r, c.expected.g, c.expected.b);
            session.exit();
        }
    }
}

TEST(ContainerFramework, AShadowRayEndingInsideLeavesTheNextLightRayToStartAfresh) {
    // First a light ray to (1.5, 0.4, -2.6), inside the box: its shadow ray crosses the wall once,
    // at (1.75, 0.333, -2.5). A sphere lies between that crossing and where the card's own light
    // ray enters, but off the card's path: the card's light arrives whole.
    for (const char* mode : {"simple", "segment"}) {
        SCOPED_TRACE(mode);
        arrived = arrived_elsewhere = Color{-1, -1, -1, -1};
        Session session;
        render_pixel(lit_through_box(R"("center_a": [1.975, 0.2, -2.65], "radius_a": 0.1)", mode,
                                     "[1.5, 0.4, -2.6]"),
                     session);
        expect_color(arrived_elsewhere, 1, 1, 1);
        expect_color(arrived, 1, 1, 1);
        session.exit();
    }
}

namespace {

// A mirror at z = -3 facing the camera at an angle sends the eye ray along +x into the container
// (a box around x = 5) and beyond it into nothing; the environment answers there.
std::string mirrored_into_box(const std::string& container_shader) {
    return R"("camera": {"resolution": [1, 1]}, "options": {"threads": 1},
      "shaders": {)" + container_shader + R"(,
        "inside": {"shader": "spheres_inside"}, "mirror": {"shader": "mirror"},
        "sky": {"shader": "flat", "params": {"color": [0.1, 0.2, 0.3, 1]}}},
      "environment": "sky",
      "objects": [
        {"name": "mirror", "shape": "quad", "material": "mirror",
         "corners": [[-1, -1, -2], [1, -1, -4], [1, 1, -4], [-1, 1, -2]]},
        {"name": "box", "shape": "box", "material": "container", "volume": "inside",
         "min": [4, -1, -4], "max": [6, 1, -2]}])";
}

} // namespace

TEST(ContainerFramework, ABlackResultAsksTheOuterShaderOnlyWhenNoContentWasHit) {
    struct Case {
        const char* content;
        Color expected;
    };
    const Case cases[] = {
        {R"("center_a": [5, 0.8, -2.2], "radius_a": 0.1)", {0.1f, 0.2f, 0.3f, 0}}, // missed
        {R"("center_a": [5, 0, -3], "radius_a": 0.5)", {0, 0, 0, 0}}, // black content stays black
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        Session session;
        const Color seen = render_pixel(
            mirrored_into_box(container(R"({"mode": 0, "diffuse": [0, 0, 0, 1]})", c.content)),
            session);
        expect_color(seen, c.expected.r, c.expected.g, c.expected.b);
        session.exit();
    }
}

namespace {

// A content sphere at (0, 0, -5) seen from the camera, hit at (0, 0, -4.5) and lit from (3, 0, -1)
// by a lamp without shadow rays; the light enters the box at (0.343, 0, -4.1), and a second sphere
// at (0.171, 0, -4.3) stands on the way there, or is left out.
std::string lit_content(const char* light_params, bool blocked) {
    const std::string second =
        blocked ? R"(, "center_b": [0.171, 0, -4.3], "radius_b": 0.08)" : "";
    return R"("camera": {"resolution": [1, 1]}, "options": {"threads": 1},
      "shaders": {)" +
           container(R"({"mode": 1, "diffuse": [0.5, 0.5, 0.5, 1], "lights": ["lamp"]})",
                     R"("center_a": [0, 0, -5], "radius_a": 0.5)" + second) +
           R"(, "inside": {"shader": "spheres_inside"},
        "lamp": {"shader": "unshadowed_lamp", "params": )" + light_params + R"(}},
      "lights": [{"name": "lamp", "shader": "lamp", "position": [3, 0, -1]}],
      "objects": [
        {"name": "box", "shape": "box", "material": "container", "volume": "inside",
         "min": [-2, -2, -7], "max": [2, 2, -4.1]}])";
}

} // namespace

TEST(ContainerFramework, ContentBetweenAHitAndTheLightsEntryDimsTheLightByTheShadowFactor) {
    Color lit;
    {
        Session session;
        lit = render_pixel(lit_content(R"({"shadows": true, "shadow_factor": 0.5})", false),
                           session);
        session.exit();
    }
    // Mode 1 without ambient: cosine times diffuse, the cosine 3.5 / |(3, 0, 3.5)|.
    ASSERT_NEAR(lit.r, 0.5 * 3.5 / std::sqrt(3.0 * 3.0 + 3.5 * 3.5), 1e-5);
    struct Case {
        const char* light;
        float share; // of the unblocked light; transparency 0 gives a black filter
    };
    const Case cases[] = {
        {R"({"shadows": true, "shadow_factor": 0.5})", 0.5f},
        {R"({"shadows": true, "shadow_factor": 0})", 0.0f},
        {R"({"shadows": true, "shadow_factor": 1})", 1.0f},
        {R"({"shadows": false, "shadow_factor": 0})", 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.light);
        Session session;
        const Color seen = render_pixel(lit_content(c.light, true), session);
        EXPECT_NEAR(seen.r, lit.r * c.share, 1e-5);
        session.exit();
    }
}

namespace {

// A content sphere at (-0.3, 0, -5) seen from the camera, hit at (0, 0, -4.6) with the normal
// (0.6, 0, 0.8), lit by a directional lamp travelling along -x, without shadow rays; the light
// enters the box at (2, 0, -4.6), and a second sphere at (0.3, 0, -4.6) stands on the way there,
// or is left out.
std::string lit_from_along_x(bool blocked) {
    const std::string second = blocked ? R"(, "center_b": [0.3, 0, -4.6], "radius_b": 0.08)" : "";
    return R"("camera": {"resolution": [1, 1]}, "options": {"threads": 1},
      "shaders": {)" +
           container(R"({"mode": 1, "diffuse": [0.5, 0.5, 0.5, 1], "lights": ["lamp"]})",
                     R"("center_a": [-0.3, 0, -5], "radius_a": 0.5)" + second) +
           R"(, "inside": {"shader": "spheres_inside"},
        "lamp": {"shader": "unshadowed_lamp", "params": {"shadows": true, "shadow_factor": 0.5}}},
      "lights": [{"name": "lamp", "shader": "lamp", "direction": [-1, 0, 0]}],
      "objects": [
        {"name": "box", "shape": "box", "material": "container", "volume": "inside",
         "min": [-2, -2, -7], "max": [2, 2, -4.1]}])";
}

} // namespace

TEST(ContainerFramework, ALightAlongOneAxisIsProbedAsADirectionalLight) {
    // Probed from the light's origin instead, the probe would enter the box on the camera's side,
    // away from the second sphere.
    struct Case {
        bool blocked;
        float seen; // mode 1 without ambient: cosine 0.6 times diffuse, by the shadow factor
    };
    for (const Case& c : {Case{false, 0.3f}, Case{true, 0.15f}}) {
        SCOPED_TRACE(c.blocked);
        Session session;
        const Color seen = render_pixel(lit_from_along_x(c.blocked), session);
        EXPECT_NEAR(seen.r, c.seen, 1e-5);
        session.exit();
    }
}

namespace {

// A content sphere seen from the camera straight on, or grazed: the sphere at (0.5, 0, -5) of
// radius 0.5 touches the camera's ray at (0, 0, -5), where its normal (-1, 0, 0) is
// perpendicular to the ray. The lamp at (-3, 0, -5) lights both hits.
std::string lit_content_at(const char* centre) {
    return R"("camera": {"resolution": [1, 1]}, "options": {"threads": 1},
      "shaders": {)" +
           container(R"({"mode": 1, "diffuse": [0.5, 0.5, 0.5, 1], "lights": ["lamp"]})",
                     std::string(R"("center_a": )") + centre + R"(, "radius_a": 0.5)") +
           R"(, "inside": {"shader": "spheres_inside"},
        "lamp": {"shader": "side_noting_lamp", "params": {"shadows": false}}},
      "lights": [{"name": "lamp", "shader": "lamp", "position": [-3, 0, -5]}],
      "objects": [
        {"name": "box", "shape": "box", "material": "container", "volume": "inside",
         "min": [-2, -2, -7], "max": [2, 2, -4]}])";
}

} // namespace

TEST(ContainerFramework, AContentHitSeenEdgeOnIsLitAsItsBackSide) {
    struct Case {
        const char* centre;
        int back_side; // direction . normal >= 0
    };
    const Case cases[] = {{"[0, 0, -5.2]", 0}, {"[0.5, 0, -5]", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centre);
        lit_back_side = -1;
        Session session;
        render_pixel(lit_content_at(c.centre), session);
        EXPECT_EQ(lit_back_side, c.back_side);
        session.exit();
    }
}

TEST(ContainerFramework, SecondaryRaysFromContentHitsStopAtTheContentsMaxHits) {
    // A half-transparent sphere on the eye ray: its front hit refracts into it (depth 1), the
    // ray meets its back from inside (depth 2) and refracts out, and no content follows. The
    // front hit is shaded twice: first by the far wall's pass, whose outgoing ray carries the
    // inside volume on (the stand-in keeps a ray's volume when the leaving pass names none), then
    // by the entering pass, whose colour replaces it.
    struct Case {
        int max_hits;
        int refractions;
    };
    const Case cases[] = {{1, 0}, {2, 2 * 1}, {3, 2 * 2}, {8, 2 * 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max_hits);
        int refractions = 0;
        set_recorder([&](const RecordedCall& call) {
            if (std::string(call.name) == "mi_trace_refraction") ++refractions;
        });
        {
            Session session;
            render_pixel(through_box(container(R"({"mode": 0, "diffuse": [0.9, 0.3, 0.1, 1],
                                                   "transparency": 0.5})",
                                               R"("center_a": [0, 0, -5], "radius_a": 0.5,
                                                  "max_hits": )" +
                                                   std::to_string(c.max_hits))),
                         session);
            session.exit();
        }
        set_recorder({});
        EXPECT_EQ(refractions, c.refractions);
    }
}

TEST(ContainerFramework, AnInstanceGetsARecordOnEveryThreadOrNone) {
    Session session;
    provide_all(session);
    session.load(scene(scene_text(R"("camera": {"resolution": [1, 1]}, "options": {"threads": 3},
      "shaders": {)" + container(orange_constant, R"("center_a": [0, 0, -5], "radius_a": 0.5)") +
                                  R"(, "inside": {"shader": "spheres_inside"}},
      "objects": [{"name": "box", "shape": "box", "material": "container", "volume": "inside",
                   "min": [-1, -1, -6], "max": [1, 1, -4]}])")));
    session.init();
    ASSERT_GE(Shaders::thread_count(), 1);
    const Tag box = session.tag("box");
    for (int thread = 0; thread < Shaders::thread_count(); ++thread) {
        SCOPED_TRACE(thread);
        ASSERT_NE(Shaders::find_volume_record(box, thread, 0, true), nullptr);
    }
    // A second instance whose last record cannot be had adds nothing anywhere.
    Spheres content{};
    SpherePair::allocations_left = Shaders::thread_count() - 1;
    EXPECT_FALSE(Shaders::add_instance_records(box + 1000, &content, [](auto&, int) {}));
    SpherePair::allocations_left = -1;
    for (int thread = 0; thread < Shaders::thread_count(); ++thread) {
        EXPECT_EQ(Shaders::find_volume_record(box + 1000, thread, 0, true), nullptr);
        EXPECT_EQ(Shaders::thread_list(thread)->instance_tag, box);
    }
    EXPECT_EQ(Shaders::find_volume_record(box, Shaders::thread_count(), 0, true), nullptr);
    session.exit();
    EXPECT_EQ(Shaders::thread_count(), 0); // the shader exit freed the lists
}

namespace {

// The content hit (0, 0, -4.5) is lit from along (1, 0, 1); the light's path leaves it through a
// small sphere 0.03 along the way and enters the box through its front face at z = front.
std::string lit_near_the_wall(const char* front) {
    return R"("camera": {"resolution": [1, 1]}, "options": {"threads": 1},
      "shaders": {)" +
           container(R"({"mode": 1, "diffuse": [0.5, 0.5, 0.5, 1], "lights": ["lamp"]})",
                     R"("center_a": [0, 0, -5], "radius_a": 0.5,
                        "center_b": [0.0212132, 0, -4.4787868], "radius_b": 0.008)") +
           R"(, "inside": {"shader": "spheres_inside"},
        "lamp": {"shader": "unshadowed_lamp", "params": {"shadows": true, "shadow_factor": 0.5}}},
      "lights": [{"name": "lamp", "shader": "lamp", "position": [2.1213203, 0, -2.3786797]}],
      "objects": [
        {"name": "box", "shape": "box", "material": "container", "volume": "inside",
         "min": [-2, -2, -7], "max": [2, 2, )" + front + R"(]}])";
}

} // namespace

TEST(ContainerFramework, ContentCloserThanSixHundredthsToTheLightsEntryCastsNoShadow) {
    struct Case {
        const char* front;
        float share; // of cosine times diffuse, 0.5 / sqrt(2)
    };
    const Case cases[] = {
        {"-4.46", 1.0f}, // the light enters 0.04 sqrt(2) = 0.057 from the hit
        {"-4.45", 0.5f}, // 0.05 sqrt(2) = 0.071 away: the small sphere dims it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.front);
        Session session;
        const Color seen = render_pixel(lit_near_the_wall(c.front), session);
        EXPECT_NEAR(seen.r, 0.5f * std::sqrt(0.5f) * c.share, 1e-4);
        session.exit();
    }
}
