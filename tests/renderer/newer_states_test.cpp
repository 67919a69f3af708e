// Render states of the newer host: top-level and child states, eye, light and shadow states, the
// order of material and volume, thread numbers, the lifecycle.
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

#include "accessors.h"
#include "fixture.h"
#include "renderer.h"

using namespace stand_in;
using test_support::provided;
using test_support::scene;

namespace {

// What a shader saw of its state.
struct Seen {
    // Each entry copies a state's values at the moment of the call, so later changes to that state
    // don't reach it.
    std::string who;
    // The tests use the state, parent and current_shader addresses only to compare identity. They
    // are never followed, because an entry is read after the shader call it describes has ended.
    const RenderState* state;
    const RenderState* parent;
    int ray_type, reflection_depth, refraction_depth, user_word;
    Tag volume_tag, instance_tag, refraction_volume_tag, outer_shader_tag, current_light;
    const ShaderRecord* current_shader;
    Vector3 origin, direction, point, normal;
    double distance;
    Color color_in;
};

// Guards the appends in note(). The tests and find_seen() read without it, which holds because
// they run after render() has returned.
std::mutex seen_lock;
std::vector<Seen> seen;

// Only the volume shader passes a colour. For the other callers color_in is filled with zeros, so
// a zero there doesn't mean that a black colour was handed in.
void note(const char* who, const RenderState* s, const Color* color = nullptr) {
    std::lock_guard<std::mutex> hold(seen_lock);
    // The values are matched to the fields of Seen by position. Neighbours of the same type, such
    // as the five tags or the four vectors, would swap without a compile error, so a new field has
    // to be added at the same place in both lists.
    seen.push_back({who, s, s->parent, s->ray_type, s->reflection_depth, s->refraction_depth,
                    s->user_word, s->volume_tag, s->instance_tag, s->refraction_volume_tag,
                    s->outer_shader_tag, s->current_light, s->current_shader, s->origin,
                    s->direction, s->point, s->normal, s->distance,
                    color ? *color : Color{0, 0, 0, 0}});
}

// nth counts from 0 and is lowered only on entries whose name matches, because the name test comes
// first. With nth = 2 the first two matches take it to 1 and then 0, and the third is returned.
// The pointer goes into the vector, so it is good only until seen is next appended to or cleared.
const Seen* find_seen(const std::string& who, int nth = 0) {
    for (const Seen& s : seen)
        if (s.who == who && nth-- == 0) return &s;
    return nullptr;
}

// The material on the front card: on the eye ray it traces one ray of each kind.
int tracer_material(Color* result, RenderState* state, void*) {
    // Noted before user_word is set, which is why the test finds 0 in the eye state and 77 in its
    // children.
    note("tracer", state);
    // Traces only from a top-level eye state. A child ray that came back to this material would
    // end here with 0 and start no further rays.
    if (state->parent != nullptr || state->ray_type != RAY_EYE) return 0;
    // Has to be set before the traces, since the test expects each child state to start with its
    // caller's word.
    state->user_word = 77;
    Vector3 back{0, 0, -1};
    Color c;
    // The order of these calls is part of the test: the wall hits are told apart by position, 0
    // for reflection, 1 for refraction and 2 for transparent. All of them run straight on from z
    // -1 to the wall at z -3.
    mi_trace_reflection(&c, state, &back);
    mi_trace_refraction(&c, state, &back);
    mi_trace_transparent(&c, state);
    mi_trace_environment(&c, state, &back);
    *result = Color{1, 1, 1, 1};
    return 1;
}

int recording_material(Color* result, RenderState* state, void*) {
    note("wall", state);
    *result = Color{0.5f, 0.25f, 0.125f, 1};
    return 1;
}

int recording_environment(Color* result, RenderState* state, void*) {
    note("environment", state);
    *result = Color{0, 0, 1, 1};
    return 1;
}

int recording_volume(Color* result, RenderState* state, void*) {
    // Noted before the addition, so color_in holds what the volume was handed and not what it
    // returns. Behind the wall's material that is red 0.5, while the volume leaves 0.75.
    note("volume", state, result);
    result->r += 0.25f;
    return 1;
}

// Clears the shared record once per test. A test that loads several scenes in a loop must clear
// seen itself between them, and the other globals used here are reset, where needed, by the tests
// that use them.
class NewerStates : public ::testing::Test {
  protected:
    void SetUp() override {
        seen.clear();
        print_messages(false);
    }
    void TearDown() override { print_messages(true); }
};

// One pixel gives one eye ray, and one thread keeps the entries of seen in call order. The eye ray
// meets the front card at z -1, which carries the fog, and the traced rays meet the wall at z -3,
// which has no volume.
const char* two_cards = R"({
  "generation": "newer",
  "camera": {"resolution": [1, 1]},
  "options": {"threads": 1},
  "shaders": {
    "front": {"shader": "tracer"}, "wall": {"shader": "wall"},
    "sky": {"shader": "environment"}, "fog": {"shader": "volume"}
  },
  "objects": [
    {"name": "front card", "shape": "quad", "material": "front", "volume": "fog",
     "corners": [[-1, -1, -1], [1, -1, -1], [1, 1, -1], [-1, 1, -1]]},
    {"name": "wall card", "shape": "quad", "material": "wall",
     "corners": [[-1, -1, -3], [1, -1, -3], [1, 1, -3], [-1, 1, -3]]}
  ],
  "environment": "sky"
})";

// The names given here are what the scenes write under "shader". The tests provide their shaders
// before they load the scene that names them.
void provide_recorders(Session& session) {
    session.provide_shader("tracer", provided(tracer_material));
    session.provide_shader("wall", provided(recording_material));
    session.provide_shader("environment", provided(recording_environment));
    session.provide_shader("volume", provided(recording_volume));
}

} // namespace

// The four rays traced by one material call are compared with the eye state they came from: what
// they inherit, what is set afresh and which depth counter goes up.
TEST_F(NewerStates, TracedRaysGetChildStatesByTheirKind) {
    Session session;
    provide_recorders(session);
    session.load(scene(two_cards));
    session.init();
    session.render(1);
    const Seen* top = find_seen("tracer");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->parent, nullptr);
    EXPECT_EQ(top->ray_type, RAY_EYE);
    EXPECT_EQ(top->user_word, 0);
    EXPECT_EQ(top->outer_shader_tag, session.tag("sky"));
    EXPECT_EQ(top->reflection_depth, 0);
    EXPECT_EQ(top->refraction_depth, 0);
    EXPECT_EQ(top->refraction_volume_tag, session.tag("fog")); // the interior of what was hit
    EXPECT_EQ(top->instance_tag, session.tag("front card"));
    EXPECT_NEAR(top->distance, 1.0, 1e-5);

    // Wall hits in order: reflection, refraction, transparent.
    const Seen* reflection = find_seen("wall", 0);
    const Seen* refraction = find_seen("wall", 1);
    const Seen* transparent = find_seen("wall", 2);
    ASSERT_TRUE(reflection && refraction && transparent);
    // A reflected ray stays in the volume its caller travelled in, here none. A refracted or
    // transparent ray enters the card's fog. A transparent ray counts as a refraction: its
    // refraction depth is 1 and its reflection depth stays 0.
    struct Expected {
        const Seen* s;
        int kind, reflection_depth, refraction_depth;
        Tag volume;
    } cases[] = {{reflection, RAY_REFLECT, 1, 0, 0},
                 {refraction, RAY_REFRACT, 0, 1, session.tag("fog")},
                 {transparent, RAY_TRANSPARENT, 0, 1, session.tag("fog")}};
    for (const Expected& e : cases) {
        SCOPED_TRACE(e.kind);
        EXPECT_EQ(e.s->parent, top->state);
        EXPECT_EQ(e.s->ray_type, e.kind);
        EXPECT_EQ(e.s->reflection_depth, e.reflection_depth);
        EXPECT_EQ(e.s->refraction_depth, e.refraction_depth);
        EXPECT_EQ(e.s->volume_tag, e.volume);
        EXPECT_EQ(e.s->user_word, 77);
        EXPECT_NEAR(e.s->origin.z, -1.0f, 1e-5f); // from the caller's point
        // Measured from the front card and not from the camera: from z -1 to z -3 is 2, where the
        // camera's own distance to the wall would be 3.
        EXPECT_NEAR(e.s->distance, 2.0, 1e-5);
        EXPECT_EQ(e.s->instance_tag, session.tag("wall card"));
        // A card has no inside: a ray passed through it goes on in the volume it came in.
        EXPECT_EQ(e.s->refraction_volume_tag, e.volume);
    }
    // One stable record per instance: every wall hit names the same one, not the caller's.
    EXPECT_EQ(reflection->current_shader, refraction->current_shader);
    EXPECT_EQ(reflection->current_shader, transparent->current_shader);
    EXPECT_NE(reflection->current_shader, top->current_shader);

    const Seen* environment = find_seen("environment");
    ASSERT_NE(environment, nullptr);
    EXPECT_EQ(environment->parent, top->state);
    EXPECT_EQ(environment->volume_tag, 0u);
    EXPECT_EQ(environment->user_word, 77);
    // Nothing was hit, so the environment state names no instance and has distance 0, though it
    // still inherits the user word from its caller.
    EXPECT_EQ(environment->instance_tag, 0u);
    EXPECT_EQ(environment->distance, 0.0);
    session.exit();
}

// Looks at the refraction ray because it crosses the fog on its way to the wall, so both a
// material and a volume run for it.
TEST_F(NewerStates, TheVolumeRunsAfterTheMaterialOnTheSameState) {
    Session session;
    provide_recorders(session);
    session.load(scene(two_cards));
    session.init();
    session.render(1);
    // The refraction ray carries the front card's volume: the wall's material, then the volume.
    size_t wall = seen.size(), volume = seen.size();
    // Both positions start at seen.size(), meaning not found, and the ASSERT_LT checks below stop
    // the test before such a position is used as an index.
    for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].who == "wall" && seen[i].ray_type == RAY_REFRACT) wall = i;
        if (seen[i].who == "volume" && seen[i].ray_type == RAY_REFRACT) volume = i;
    }
    ASSERT_LT(wall, seen.size());
    ASSERT_LT(volume, seen.size());
    EXPECT_EQ(volume, wall + 1);
    // The volume gets the very state object the material had, not a copy or a child. Only the
    // current shader is switched between the two calls, as the last check of this test shows.
    EXPECT_EQ(seen[volume].state, seen[wall].state);
    EXPECT_NEAR(seen[volume].origin.z, -1.0f, 1e-5f); // the segment's start
    EXPECT_NEAR(seen[volume].point.z, -3.0f, 1e-5f);  // and its end
    // The volume is handed the material's colour.
    EXPECT_FLOAT_EQ(seen[volume].color_in.r, 0.5f);
    EXPECT_FLOAT_EQ(seen[volume].color_in.g, 0.25f);
    EXPECT_NE(seen[volume].current_shader, seen[wall].current_shader);
    session.exit();
}

// ---- the volume beyond a surface ----

namespace {

// A glass without a refraction step: every ray goes straight through.
int passing_material(Color* result, RenderState* state, void*) {
    note("pass", state);
    return mi_trace_transparent(result, state);
}

// The same, naming no volume for a ray that leaves (an index step finding none outside).
int clearing_material(Color* result, RenderState* state, void*) {
    // Done only on the way out. On the way in the tag must stay, or the ray would cross the box
    // without its fog.
    if (state->back_side) state->refraction_volume_tag = 0;
    return passing_material(result, state, nullptr);
}

// The material name is put between quotes here, but camera_volume is pasted in as raw JSON. The
// caller passes either null or a name with its own quotes, as in "\"haze\"". The box spans z -2 to
// -3 and the wall stands at z -5.
std::string fogged_box(const char* material, const char* camera_volume) {
    return std::string(R"({
      "generation": "newer",
      "camera": {"resolution": [1, 1], "volume": )") +
           camera_volume + R"(},
      "options": {"threads": 1},
      "shaders": {
        "glass": {"shader": ")" +
           material + R"("}, "wall": {"shader": "wall"},
        "fog": {"shader": "volume"}, "haze": {"shader": "volume"}
      },
      "objects": [
        {"name": "box", "shape": "box", "min": [-1, -1, -3], "max": [1, 1, -2],
         "material": "glass", "volume": "fog"},
        {"name": "wall card", "shape": "quad", "material": "wall",
         "corners": [[-2, -2, -5], [2, -2, -5], [2, 2, -5], [-2, 2, -5]]}
      ]
    })";
}

} // namespace

// The volume on the wall's state tells what the ray travelled in after the box. With no camera
// volume that is none, with a camera in haze it is haze again, and with the tag cleared on the way
// out it is none even though the camera is in haze.
TEST_F(NewerStates, ARayLeavingAnObjectTravelsInTheVolumeOutsideIt) {
    struct Case {
        const char* material;
        const char* camera_volume;
        const char* beyond; // the volume of the ray from the box's far side to the wall
    } cases[] = {{"pass", "null", nullptr},
                 {"pass", "\"haze\"", "haze"},
                 {"clearing", "\"haze\"", nullptr}}; // 0 is no volume, not "keep the fog"
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.material) + " " + c.camera_volume);
        // SetUp runs once for the whole test, so without this the lookups would find the entries
        // of the previous case.
        seen.clear();
        Session session;
        provide_recorders(session);
        session.provide_shader("pass", provided(passing_material));
        session.provide_shader("clearing", provided(clearing_material));
        session.load(scene(fogged_box(c.material, c.camera_volume)));
        session.init();
        session.render(1);
        const Seen* wall = find_seen("wall");
        ASSERT_NE(wall, nullptr);
        EXPECT_EQ(wall->volume_tag, c.beyond ? session.tag(c.beyond) : 0u);
        // The fog runs once, on the part inside the box (z -2 to -3).
        int fogged = 0;
        // Picks entries by volume tag and not by name alone, because haze runs the same recording
        // shader and would otherwise be counted as fog.
        for (const Seen& v : seen)
            if (v.who == "volume" && v.volume_tag == session.tag("fog")) {
                ++fogged;
                EXPECT_NEAR(v.origin.z, -2.0f, 1e-5f);
                EXPECT_NEAR(v.point.z, -3.0f, 1e-5f);
            }
        EXPECT_EQ(fogged, 1);
        session.exit();
    }
}

// ---- the eye ray of a lens shader ----

namespace {
// Filled by probing_lens during the render and read by the tests afterwards.
struct EyeResult {
    Tag instance;
    double distance;
    Vector3 normal, point;
    int answer;
} eye_result;

// Ignores the ray the camera proposes and shoots its own, from the origin along -z. What it saves
// is read from its own state after the call, so the values are those mi_trace_eye left there.
int probing_lens(Color* result, RenderState* state, void*) {
    Vector3 origin{0, 0, 0}, direction{0, 0, -1};
    eye_result.answer = mi_trace_eye(result, state, &origin, &direction);
    eye_result.instance = state->instance_tag;
    eye_result.distance = state->distance;
    eye_result.normal = state->normal;
    eye_result.point = state->point;
    return eye_result.answer;
}
} // namespace

TEST_F(NewerStates, TraceEyeLeavesTheHitInTheCallingState) {
    Session session;
    provide_recorders(session);
    session.provide_shader("lens", provided(probing_lens));
    session.load(scene(R"({
      "generation": "newer", "camera": {"resolution": [1, 1]}, "options": {"threads": 1},
      "shaders": {"wall": {"shader": "wall"}, "lens": {"shader": "lens"}},
      "objects": [{"name": "wall card", "shape": "quad", "material": "wall",
                   "corners": [[-1, -1, -3], [1, -1, -3], [1, 1, -3], [-1, 1, -3]]}],
      "lens": ["lens"]
    })"));
    session.init();
    session.render(1);
    // The answer is the wall material's return value passed up through the trace.
    EXPECT_EQ(eye_result.answer, 1);
    EXPECT_EQ(eye_result.instance, session.tag("wall card"));
    EXPECT_NEAR(eye_result.distance, 3.0, 1e-5);
    EXPECT_NEAR(eye_result.point.z, -3.0f, 1e-5f);
    EXPECT_NEAR(eye_result.normal.z, 1.0f, 1e-5f); // facing the ray
    const Seen* wall = find_seen("wall");
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->ray_type, RAY_EYE);
    EXPECT_NE(wall->parent, nullptr); // the lens's state
    Color c;
    // The lens hands on the wall's colour as its own result, so the pixel holds the wall's red of
    // 0.5.
    session.buffers().color.get(0, 0, c);
    EXPECT_FLOAT_EQ(c.r, 0.5f);
    float depth;
    session.buffers().depth.get(0, 0, depth);
    EXPECT_NEAR(depth, 3.0f, 1e-5f);
    session.exit();
}

// ---- a lens that traces more than its centre ray ----

namespace {
// The inner lens of a chain: its centre ray, then one ray off to the side.
int ringing_lens(Color* result, RenderState* state, void*) {
    // The side ray aims at (3, 0, -5), the middle of the side card. At z -3 it is at x 1.8,
    // outside the front card, which ends at x 1, so it can't be stopped there.
    Vector3 origin = state->origin, centre{0, 0, -1}, aside = normalized_unless_zero({3, 0, -5});
    mi_trace_eye(result, state, &origin, &centre);
    Color ignored;
    // The side ray gets its own colour, so that the pixel keeps the one from the centre ray. It
    // reuses the same state, though, and so could replace the hit the centre ray left there.
    mi_trace_eye(&ignored, state, &origin, &aside);
    return 1;
}
} // namespace

// The frame buffers, and the lens before it in the chain, see where the centre ray went: the
// wall card ahead, not the side card the last ray met.
TEST_F(NewerStates, BuffersAndTheOuterLensTakeALensCentreRay) {
    Session session;
    provide_recorders(session);
    session.provide_shader("outer", provided(probing_lens));
    session.provide_shader("ringing", provided(ringing_lens));
    session.load(scene(R"({
      "generation": "newer", "camera": {"resolution": [1, 1]}, "options": {"threads": 1},
      "shaders": {"wall": {"shader": "wall"}, "outer": {"shader": "outer"},
                  "ringing": {"shader": "ringing"}},
      "objects": [{"name": "ahead", "shape": "quad", "material": "wall", "label": 7,
                   "corners": [[-1, -1, -3], [1, -1, -3], [1, 1, -3], [-1, 1, -3]]},
                  {"name": "aside", "shape": "quad", "material": "wall", "label": 9,
                   "corners": [[2, -1, -5], [4, -1, -5], [4, 1, -5], [2, 1, -5]]}],
      "lens": ["outer", "ringing"]
    })"));
    session.init();
    session.render(1);
    EXPECT_EQ(eye_result.instance, session.tag("ahead"));
    EXPECT_NEAR(eye_result.distance, 3.0, 1e-5);
    // Proves that the second ray really was traced and hit something. Without it the checks on the
    // centre ray would hold trivially.
    ASSERT_NE(find_seen("wall", 1), nullptr); // the side ray hit the other card
    EXPECT_EQ(find_seen("wall", 1)->instance_tag, session.tag("aside"));
    float depth = 0;
    unsigned label = 0;
    session.buffers().depth.get(0, 0, depth);
    session.buffers().label.get(0, 0, label);
    EXPECT_NEAR(depth, 3.0f, 1e-5f);
    EXPECT_EQ(label, 7u);
    session.exit();
}

// ---- light and shadow states ----

namespace {
// Holds what mi_sample_light gave back to sampling_material. The material calls it once, so this
// is a single sample and not a sum.
struct LightOutcome {
    int answer;
    Color color;
    Vector3 direction;
    float cosine;
} light_outcome;

} // namespace

namespace {
// Tags are known only once the scene is loaded, so each test sets this between load() and
// render().
Tag light_to_sample = 0;
// Serves both the lit card and the blocker. The ray type decides the role: for a shadow ray it
// returns 0 and blocks, otherwise it samples the light.
int sampling_material(Color* result, RenderState* state, void*) {
    if (state->ray_type == RAY_SHADOW) {
        note("occluder", state);
        return 0; // opaque
    }
    note("lit", state);
    // Set before sampling so that the light state can be seen to inherit it.
    state->user_word = 5;
    int samples = 0;
    light_outcome.answer = mi_sample_light(&light_outcome.color, &light_outcome.direction,
                                           &light_outcome.cosine, state, light_to_sample, &samples);
    *result = light_outcome.color;
    return 1;
}

int recording_light(Color* result, RenderState* state, void*) {
    note("light", state);
    *result = Color{1, 0.5f, 0.25f, 1};
    // The unshadowed colour must be in result before the shadow is traced, because occluders scale
    // what they find there. The shadow's answer becomes the light's answer, which is how a blocked
    // light reaches the material as 0.
    if (state->ray_type != RAY_LIGHT) return 1;
    return mi_trace_shadow(result, state);
}

const char* lit_card(bool with_blocker) {
    // Static so that the returned pointer outlives the call. The next call replaces the text, so a
    // caller must be done with the pointer by then.
    static std::string text;
    // The eye ray meets the card at (0, 0, -3); the light shines from (2, 0, -1). The blocker
    // stands across the light's path at (1, 0, -2), off the eye ray.
    text = std::string(R"({
      "generation": "newer", "camera": {"resolution": [1, 1]}, "options": {"threads": 1},
      "shaders": {"card": {"shader": "sampling"}, "lamp": {"shader": "light"}},
      "lights": [{"name": "the lamp", "shader": "lamp", "position": [2, 0, -1]}],
      "objects": [{"name": "lit card", "shape": "quad", "material": "card",
                   "corners": [[-1, -1, -3], [1, -1, -3], [1, 1, -3], [-1, 1, -3]]})") +
           (with_blocker ? R"(, {"name": "blocker", "shape": "quad", "material": "card",
                   "corners": [[0.6, -0.5, -1.6], [1.4, -0.5, -2.4], [1.4, 0.5, -2.4],
                               [0.6, 0.5, -1.6]]})"
                         : "") +
           R"(]})";
    return text.c_str();
}
} // namespace

TEST_F(NewerStates, LightStatesComeFromTheLightToTheLitPoint) {
    Session session;
    session.provide_shader("sampling", provided(sampling_material));
    session.provide_shader("light", provided(recording_light));
    session.load(scene(lit_card(false)));
    light_to_sample = session.tag("the lamp");
    session.init();
    session.render(1);
    const Seen* lit = find_seen("lit");
    const Seen* light = find_seen("light");
    ASSERT_TRUE(lit && light);
    // The light at (2, 0, -1) and the point at (0, 0, -3) differ by 2 in x and in z. The distance
    // is the root of 8, about 2.83, and each component of the unit direction is 2 / 2.83, about
    // 0.707.
    const float root_half = std::sqrt(0.5f);
    EXPECT_EQ(light->ray_type, RAY_LIGHT);
    EXPECT_EQ(light->parent, lit->state);
    EXPECT_NEAR(light->origin.x, 2.0f, 1e-5f); // the light's position
    EXPECT_NEAR(light->origin.z, -1.0f, 1e-5f);
    EXPECT_NEAR(light->direction.x, -root_half, 1e-5f); // from the light to the point
    EXPECT_NEAR(light->direction.z, -root_half, 1e-5f);
    EXPECT_NEAR(light->distance, std::sqrt(8.0), 1e-5);
    EXPECT_NEAR(light->point.z, -3.0f, 1e-5f);
    EXPECT_EQ(light->instance_tag, session.tag("lit card"));
    EXPECT_EQ(light->user_word, 5);
    EXPECT_EQ(light->current_light, session.tag("the lamp"));
    EXPECT_EQ(light_outcome.answer, 1);
    EXPECT_FLOAT_EQ(light_outcome.color.g, 0.5f);
    EXPECT_NEAR(light_outcome.direction.x, root_half, 1e-5f); // towards the light
    EXPECT_NEAR(light_outcome.direction.z, root_half, 1e-5f);
    EXPECT_NEAR(light_outcome.cosine, root_half, 1e-5f); // with the card's normal (0, 0, 1)
    // No object stands between the point and the light, so no material is called for the shadow
    // ray and the light's colour arrives unchanged.
    EXPECT_EQ(find_seen("occluder"), nullptr);
    session.exit();
}

TEST_F(NewerStates, AShadowStateMeetsTheOccluderAndBlocks) {
    Session session;
    session.provide_shader("sampling", provided(sampling_material));
    session.provide_shader("light", provided(recording_light));
    session.load(scene(lit_card(true)));
    light_to_sample = session.tag("the lamp");
    session.init();
    session.render(1);
    const Seen* light = find_seen("light");
    const Seen* occluder = find_seen("occluder");
    ASSERT_TRUE(light && occluder);
    EXPECT_EQ(occluder->ray_type, RAY_SHADOW);
    EXPECT_EQ(occluder->parent, light->state);
    // The shadow ray runs against the light ray: it starts at the lit point and heads for the
    // light, meeting the blocker halfway at (1, 0, -2).
    EXPECT_NEAR(occluder->origin.z, -3.0f, 1e-5f); // the lit point
    EXPECT_NEAR(occluder->point.x, 1.0f, 1e-4f);
    EXPECT_NEAR(occluder->point.z, -2.0f, 1e-4f);
    EXPECT_EQ(occluder->instance_tag, session.tag("blocker"));
    EXPECT_EQ(light_outcome.answer, 0); // fully blocked
    session.exit();
}

// ---- thread numbers ----

namespace {
// One lock covers both vectors, so entry i of each comes from the same shader call whatever the
// order in which threads arrive. The test relies on that pairing.
std::mutex thread_lock;
std::vector<int> numbers, indices;
int thread_material(Color* result, RenderState* state, void*) {
    {
        std::lock_guard<std::mutex> hold(thread_lock);
        numbers.push_back(state->thread_info->thread_number);
        indices.push_back(thread_index(state));
    }
    *result = Color{1, 1, 1, 1};
    return 1;
}
} // namespace

// The offset 65536 is 0x10000 and leaves the low 16 bits alone. Thread 2 then has the number
// 65538, from which thread_index() must give 2, a value that can still index an array of four.
TEST_F(NewerStates, ThreadNumbersCountOnlyByTheirLow16Bits) {
    numbers.clear();
    indices.clear();
    Session session;
    session.provide_shader("threads", provided(thread_material));
    session.load(scene(R"({
      "generation": "newer", "camera": {"resolution": [64, 64]},
      "options": {"threads": 4, "thread_number_offset": 65536},
      "shaders": {"m": {"shader": "threads"}},
      "objects": [{"name": "card", "shape": "quad", "material": "m",
                   "corners": [[-1, -1, -1], [1, -1, -1], [1, 1, -1], [-1, 1, -1]]}]
    })"));
    EXPECT_EQ(get_no_threads(), 4);
    session.init();
    session.render(1);
    // One shader call per pixel, 4096 in all. This also keeps the loop below from passing on empty
    // vectors.
    ASSERT_EQ(numbers.size(), 64u * 64u);
    for (size_t i = 0; i < numbers.size(); ++i) {
        EXPECT_GE(numbers[i], 0x10000);
        EXPECT_LT(indices[i], 4);
        EXPECT_EQ(indices[i], numbers[i] - 0x10000);
    }
    session.exit();
}

// ---- lifecycle ----

namespace {
// Appended to without a lock, which suits only a scene that renders on one thread.
std::vector<std::string> lifecycle;
Tag init_instance_tag = 0;

int plain_material(Color* result, RenderState*, void*) {
    lifecycle.push_back("shade");
    *result = Color{1, 1, 1, 1};
    return 1;
}
// Called in two ways. With no parameters it is for the shader as a whole, and setting the request
// asks for a further call per instance. Those calls bring the instance's block, which starts with
// the integer "number".
void asking_init(RenderState* state, void* parameters, int* request) {
    if (!parameters) {
        lifecycle.push_back("asking init");
        *request = 1;
    } else {
        lifecycle.push_back("asking init " + std::to_string(*static_cast<int*>(parameters)));
        // Instance 1 is the one the card uses as its material, so its state should name that card.
        if (*static_cast<int*>(parameters) == 1) init_instance_tag = state->instance_tag;
    }
}
void asking_exit(RenderState*, void* parameters) {
    lifecycle.push_back(parameters ? "asking exit " + std::to_string(*static_cast<int*>(parameters))
                                   : "asking exit");
}
// Leaves the request untouched and so should get no call with a block. The "with block" text would
// show up in the list if one came.
void quiet_init(RenderState*, void* parameters, int*) {
    lifecycle.push_back(parameters ? "quiet init with block" : "quiet init");
}
void quiet_exit(RenderState*, void* parameters) {
    lifecycle.push_back(parameters ? "quiet exit with block" : "quiet exit");
}
} // namespace

TEST_F(NewerStates, LifecycleRunsInitsBeforeAndExitsAfterRendering) {
    lifecycle.clear();
    Session session;
    // Declares a single integer, so the parameter block can be read through an int pointer in the
    // init and exit functions.
    const char* numbered = R"({"parameters": [{"name": "number", "type": "integer"}]})";
    session.provide_shader("asking",
                           provided(plain_material, numbered, reinterpret_cast<void*>(asking_init),
                                    reinterpret_cast<void*>(asking_exit)));
    session.provide_shader("quiet",
                           provided(plain_material, numbered, reinterpret_cast<void*>(quiet_init),
                                    reinterpret_cast<void*>(quiet_exit)));
    session.provide_shader("bare", provided(plain_material));
    session.load(scene(R"({
      "generation": "newer", "camera": {"resolution": [1, 1]}, "options": {"threads": 1},
      "shaders": {"a1": {"shader": "asking", "params": {"number": 1}},
                  "q": {"shader": "quiet", "params": {"number": 3}},
                  "a2": {"shader": "asking", "params": {"number": 2}},
                  "b": {"shader": "bare"}},
      "objects": [{"name": "card", "shape": "quad", "material": "a1",
                   "corners": [[-1, -1, -1], [1, -1, -1], [1, 1, -1], [-1, 1, -1]]}]
    })"));
    session.init();
    session.render(1);
    // Has to come before the comparison, since the exit entries are written during this call.
    // Instances exit before their shaders, but in the same order as they were set up. Instance a2
    // gets both calls though no object uses it.
    session.exit();
    const std::vector<std::string> expected = {"asking init",   "quiet init",  "asking init 1",
                                               "asking init 2", "shade",       "asking exit 1",
                                               "asking exit 2", "asking exit", "quiet exit"};
    EXPECT_EQ(lifecycle, expected);
    EXPECT_EQ(init_instance_tag, session.tag("card"));
}

// ---- the renderer's lock across render threads ----

namespace {
RendererLock counter_lock = nullptr;
long guarded_counter = 0; // touched only under the lock
// The increment is a plain one on a shared variable, so two threads inside at once could lose a
// count.
int counting_material(Color* result, RenderState*, void*) {
    if (atomic_lock(&counter_lock)) {
        ++guarded_counter;
        atomic_clear(&counter_lock);
    }
    *result = Color{1, 1, 1, 1};
    return 1;
}
void counting_init(RenderState*, void* parameters, int*) {
    // Runs in the call for the shader as a whole, before rendering starts, so the render threads
    // find the lock ready.
    if (!parameters) atomic_init(&counter_lock);
}
} // namespace

TEST_F(NewerStates, TheLockKeepsRenderThreadsApart) {
    guarded_counter = 0;
    Session session;
    session.provide_shader("count", provided(counting_material, "{\"parameters\": []}",
                                             reinterpret_cast<void*>(counting_init)));
    session.load(scene(R"({
      "generation": "newer", "camera": {"resolution": [48, 48]}, "options": {"threads": 6},
      "shaders": {"m": {"shader": "count"}},
      "objects": [{"name": "card", "shape": "quad", "material": "m",
                   "corners": [[-1, -1, -1], [1, -1, -1], [1, 1, -1], [-1, 1, -1]]}]
    })"));
    session.init();
    session.render(1);
    session.exit();
    // One count per pixel, 2304 in all. A lower number means that an increment was lost or that a
    // lock call failed.
    EXPECT_EQ(guarded_counter, 48 * 48);
}

// ---- shadows through several occluders ----

namespace {
// Halves the light that reaches it and returns nonzero to let the rest through. The halving comes
// before any further trace, so the next occluder works on the reduced colour.
int halving_occluder(Color* result, RenderState* state, void*) {
    if (state->ray_type != RAY_SHADOW) return 1;
    note("half", state);
    result->r *= 0.5f;
    result->g *= 0.5f;
    result->b *= 0.5f;
    // Segment shadows go on past this occluder from here; simple ones are walked by the renderer.
    if (state->options->shadow_mode) return mi_trace_shadow_seg(result, state);
    return 1;
}

// The shadow ray from (0, 0, -3) meets "near" at (1, 0, -2), about 1.41 away, and "far" at (1.5,
// 0, -1.5), about 2.12 away. "far" is listed first, so taking occluders in scene order would give
// the wrong sequence.
std::string two_occluders(const char* mode) {
    return std::string(R"({
      "generation": "newer", "camera": {"resolution": [1, 1]},
      "options": {"threads": 1, "shadow_mode": ")") +
           mode + R"("},
      "shaders": {"card": {"shader": "sampling"}, "lamp": {"shader": "light"},
                  "half": {"shader": "half"}},
      "lights": [{"name": "the lamp", "shader": "lamp", "position": [2, 0, -1]}],
      "objects": [{"name": "lit card", "shape": "quad", "material": "card",
                   "corners": [[-1, -1, -3], [1, -1, -3], [1, 1, -3], [-1, 1, -3]]},
                  {"name": "far", "shape": "quad", "material": "half",
                   "corners": [[1.1, -0.5, -1.1], [1.9, -0.5, -1.9], [1.9, 0.5, -1.9],
                               [1.1, 0.5, -1.1]]},
                  {"name": "near", "shape": "quad", "material": "half",
                   "corners": [[0.6, -0.5, -1.6], [1.4, -0.5, -2.4], [1.4, 0.5, -2.4],
                               [0.6, 0.5, -1.6]]}]
    })";
}
} // namespace

TEST_F(NewerStates, ShadowsPassThroughOccludersInOrderOfDistance) {
    // Both modes must give the same result, although in one the renderer steps from occluder to
    // occluder and in the other the occluder's shader does.
    for (const char* mode : {"simple", "segment"}) {
        SCOPED_TRACE(mode);
        seen.clear();
        Session session;
        session.provide_shader("sampling", provided(sampling_material));
        session.provide_shader("light", provided(recording_light));
        session.provide_shader("half", provided(halving_occluder));
        session.load(scene(two_occluders(mode)));
        light_to_sample = session.tag("the lamp");
        session.init();
        session.render(1);
        const Seen* first = find_seen("half", 0);
        const Seen* second = find_seen("half", 1);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(find_seen("half", 2), nullptr);
        EXPECT_EQ(first->instance_tag, session.tag("near"));
        EXPECT_EQ(second->instance_tag, session.tag("far"));
        // Holds in segment mode only if distance counts from the lit point, because the gap
        // between the two occluders is just 0.71.
        EXPECT_LT(first->distance, second->distance);
        EXPECT_EQ(first->parent, second->parent); // both hang on the light ray
        EXPECT_EQ(first->parent, find_seen("light")->state);
        EXPECT_EQ(light_outcome.answer, 1);
        // The lamp's red of 1 is halved twice, 1 to 0.5 to 0.25, and its green goes from 0.5 to
        // 0.25 to 0.125.
        EXPECT_FLOAT_EQ(light_outcome.color.r, 0.25f);
        EXPECT_FLOAT_EQ(light_outcome.color.g, 0.125f);
        session.exit();
    }
}
