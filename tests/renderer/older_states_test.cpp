// The older host: attached parameters through mi_phen_eval, string parameters as database
// items, light instances, thread numbers from mi_par_localvpu, mi_sample.
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

#include "accessors.h"
#include "fixture.h"
#include "renderer.h"

using namespace stand_in;
using test_support::provided;
using test_support::scene;

namespace {

// The field order repeats the parameter declarations given with the reader shader in both tests
// below: scale, offset, label, lamp. Changing one without the other would make the shader read the
// wrong fields.
struct ReaderParameters {
    float scale;
    float offset;
    StringParameter label;
    Tag lamp;
};

// Filled by the shaders during the render and checked by the tests afterwards. It is written
// without a lock, so the scenes that use it ask for one thread.
struct Read {
    float scale, offset;
    int attachment_offset;
    std::string label;
    Tag light_instance, light_of_instance;
    int pins_while_held;
    int localvpu;
    std::vector<double> samples;
} seen_read;
// Makes the reader record on its first call only. A second recording would append further samples
// and break the count of four the test expects.
bool done = false;

int half(float* result, RenderState*, void*) {
    *result = 0.5f;
    return 1;
}

// Runs inside the reader's mi_trace_light call, so its entries land in the same record as the
// reader's own.
int lamp_light(Color* result, RenderState* state, void*) {
    seen_read.light_instance = state->light_instance_tag;
    const auto* record = static_cast<LightInstanceRecord*>(mi_db_access(state->light_instance_tag));
    seen_read.light_of_instance = record ? record->light_tag : 0;
    // Gives back the pin that mi_db_access took. The test expects the instance's pin count to be 0
    // after the render.
    mi_db_unpin(state->light_instance_tag);
    *result = Color{1, 1, 1, 1};
    return 1;
}

int reader(Color* result, RenderState* state, ReaderParameters* p) {
    *result = Color{1, 1, 1, 1};
    if (done) return 1;
    done = true;
    // The accessor takes the field's address and not its value, because an attachment belongs to a
    // particular field: here scale comes from the attached shader while offset is a plain value.
    seen_read.scale = read_parameter(state, &p->scale);
    seen_read.offset = read_parameter(state, &p->offset);
    seen_read.attachment_offset = state->current_shader->attachment_offset;
    const char* label = string_parameter(state, p->label);
    // A null label becomes the empty string, since a std::string must not be assigned from a null
    // pointer.
    seen_read.label = label ? label : "";
    seen_read.localvpu = mi_par_localvpu();
    Color c;
    Vector3 direction;
    float cosine;
    // The colour, direction and cosine are discarded; the call is made so that the light's shader
    // runs and records its instance.
    mi_trace_light(&c, &direction, &cosine, state, p->lamp);
    double sample[2];
    // The counter must start at 0 for a new sequence. With a count of 4 and two dimensions the
    // loop body runs four times, and just the first coordinate of each pair is kept.
    int counter = 0, count = 4;
    while (mi_sample(sample, &counter, state, 2, &count))
        seen_read.samples.push_back(sample[0]);
    return 1;
}

} // namespace

TEST(OlderStates, AttachedParametersStringsAndLightInstances) {
    // The record and the flag are globals that outlive a test, so each test resets both before
    // rendering; with the flag left set, the reader would record nothing.
    seen_read = Read{};
    done = false;
    Session session;
    session.provide_shader("reader",
                           provided(reader, R"({"parameters": [{"name": "scale", "type": "scalar"},
                                                      {"name": "offset", "type": "scalar"},
                                                      {"name": "label", "type": "string"},
                                                      {"name": "lamp", "type": "light"}]})"));
    session.provide_shader("half", provided(half));
    session.provide_shader("lamp", provided(lamp_light));
    session.load(scene(R"({
      "generation": "older", "camera": {"resolution": [1, 1]},
      "options": {"threads": 1, "thread_number_offset": 65536},
      "shaders": {"r": {"shader": "reader", "params": {"scale": {"attach": "h"}, "offset": 2,
                                                      "label": "wet look", "lamp": "the lamp"}},
                  "h": {"shader": "half"}, "lamp shader": {"shader": "lamp"}},
      "lights": [{"name": "the lamp", "shader": "lamp shader", "position": [0, 0, 1]}],
      "objects": [{"name": "card", "shape": "quad", "material": "r",
                   "corners": [[-1, -1, -2], [1, -1, -2], [1, 1, -2], [-1, 1, -2]]}]
    })"));
    session.init();
    session.render(1);
    EXPECT_FLOAT_EQ(seen_read.scale, 0.5f); // what the attached shader computes
    EXPECT_FLOAT_EQ(seen_read.offset, 2);   // its attachment word is 0: read in place
    EXPECT_NE(seen_read.attachment_offset, 0);
    EXPECT_EQ(seen_read.label, "wet look");
    EXPECT_NE(seen_read.light_instance, 0u);
    // The light's shader sees the tag of an instance, distinct from the light's own tag, and the
    // instance's record leads back to the light.
    EXPECT_NE(seen_read.light_instance, session.tag("the lamp"));
    EXPECT_EQ(seen_read.light_of_instance, session.tag("the lamp"));
    EXPECT_EQ(session.pin_count(seen_read.light_instance), 0);
    // The scene's offset of 65536 is 0x10000, so the only thread, index 0, reports 0x10000 + 0;
    // thread_index_of takes the offset off again.
    EXPECT_EQ(seen_read.localvpu, 0x10000);
    EXPECT_EQ(thread_index_of(seen_read.localvpu), 0);
    EXPECT_EQ(mi_par_nthreads(), 1);
    ASSERT_EQ(seen_read.samples.size(), 4u);
    for (size_t i = 0; i < 4; ++i) { // stratified in the first dimension
        // Sample i must lie in the i-th quarter of [0, 1): sample 2, for instance, in [0.5, 0.75).
        EXPECT_GE(seen_read.samples[i], i / 4.0);
        EXPECT_LT(seen_read.samples[i], (i + 1) / 4.0);
    }
    session.exit();
}

TEST(OlderStates, WithoutAttachmentsNoWordIsConsulted) {
    seen_read = Read{};
    done = false;
    Session session;
    session.provide_shader("reader",
                           provided(reader, R"({"parameters": [{"name": "scale", "type": "scalar"},
                                                      {"name": "offset", "type": "scalar"},
                                                      {"name": "label", "type": "string"},
                                                      {"name": "lamp", "type": "light"}]})"));
    // Only scale is given and nothing is attached, so the reader meets a shader without attachment
    // words, and a label the scene leaves out.
    session.load(scene(R"({
      "generation": "older", "camera": {"resolution": [1, 1]}, "options": {"threads": 1},
      "shaders": {"r": {"shader": "reader", "params": {"scale": 3}}},
      "objects": [{"name": "card", "shape": "quad", "material": "r",
                   "corners": [[-1, -1, -2], [1, -1, -2], [1, 1, -2], [-1, 1, -2]]}]
    })"));
    session.init();
    session.render(1);
    EXPECT_EQ(seen_read.attachment_offset, 0);
    EXPECT_FLOAT_EQ(seen_read.scale, 3);
    EXPECT_EQ(seen_read.label, "");
    session.exit();
}

namespace {
// Guards the list below, which three render threads append to at once.
std::mutex thread_lock;
std::vector<int> vpus;
int thread_material(Color* result, RenderState*, void*) {
    std::lock_guard<std::mutex> hold(thread_lock);
    vpus.push_back(mi_par_localvpu());
    *result = Color{1, 1, 1, 1};
    return 1;
}
} // namespace

TEST(OlderStates, EachRenderThreadHasItsNumber) {
    vpus.clear();
    Session session;
    session.provide_shader("m", provided(thread_material));
    session.load(scene(R"({
      "generation": "older", "camera": {"resolution": [64, 64]},
      "options": {"threads": 3, "thread_number_offset": 65536},
      "shaders": {"m": {"shader": "m"}},
      "objects": [{"name": "card", "shape": "quad", "material": "m",
                   "corners": [[-1, -1, -1], [1, -1, -1], [1, 1, -1], [-1, 1, -1]]}]
    })"));
    session.init();
    session.render(1);
    EXPECT_EQ(mi_par_nthreads(), 3);
    // The card fills the view, so the material runs once for each of the 64 x 64 pixels, 4096
    // entries in all.
    ASSERT_EQ(vpus.size(), 64u * 64u);
    for (int v : vpus) {
        // With three threads the accepted numbers are 65536 to 65538. The test does not demand
        // that every thread got work.
        EXPECT_GE(v, 0x10000);
        EXPECT_LT(thread_index_of(v), 3);
    }
    session.exit();
}

// ---- photons ----

namespace {
struct Irradiance {
    int answer;
    Color value;
} irradiance;
// Serves both passes: photon rays are stored on the card, and the eye ray, which has no parent,
// later gathers them into the irradiance the tests check.
int photon_catcher(Color* result, RenderState* state, void*) {
    if (state->ray_type >= RAY_PHOTON_FIRST && state->ray_type <= RAY_PHOTON_LAST) {
        mi_store_photon(result, state); // absorbed where it lands
        return 1;
    }
    if (!state->parent) irradiance.answer = mi_compute_irradiance(&irradiance.value, state);
    *result = irradiance.value;
    return 1;
}
int white_light(Color* result, RenderState*, void*) {
    *result = Color{1, 1, 1, 1};
    return 1;
}
// The text lives in a static string, so the returned pointer holds only until the next call.
const char* photon_scene(bool photons) {
    static std::string text;
    // A light of intensity 1 two units in front of the card point the eye ray meets.
    text = std::string(R"({
      "generation": "older", "camera": {"resolution": [1, 1]},
      "options": {"threads": 1, "photon_count": 200000, "photon_radius": 0.25, "photons": )") +
           (photons ? "true" : "false") + R"(},
      "shaders": {"card": {"shader": "catcher"}, "lamp": {"shader": "white"}},
      "lights": [{"name": "the lamp", "shader": "lamp", "position": [0, 0, -1]}],
      "objects": [{"name": "wide card", "shape": "quad", "material": "card",
                   "corners": [[-5, -5, -3], [5, -5, -3], [5, 5, -3], [-5, 5, -3]]}]
    })";
    return text.c_str();
}
} // namespace

TEST(OlderPhotons, IrradianceFromAPhotonPassMatchesTheInverseSquareLaw) {
    irradiance = Irradiance{};
    Session session;
    session.provide_shader("catcher", provided(photon_catcher));
    session.provide_shader("white", provided(white_light));
    session.load(scene(photon_scene(true)));
    session.init();
    session.render(1);
    session.exit();
    EXPECT_EQ(irradiance.answer, 1);
    // The lamp at z = -1 is 2 units from the card at z = -3, giving 1 / 4 = 0.25. The tolerance is
    // a tenth of that, as a photon estimate is noisy.
    EXPECT_NEAR(irradiance.value.g, 1.0 / (2 * 2), 0.025); // I / d^2
}

TEST(OlderPhotons, WithoutAPhotonPassIrradianceIsBlack) {
    irradiance = Irradiance{};
    // Starts from white so that black afterwards proves the call wrote the result; a zeroed value
    // would also pass if the shader never ran.
    irradiance.value = Color{1, 1, 1, 1};
    Session session;
    session.provide_shader("catcher", provided(photon_catcher));
    session.provide_shader("white", provided(white_light));
    session.load(scene(photon_scene(false)));
    session.init();
    session.render(1);
    session.exit();
    EXPECT_EQ(irradiance.answer, 0);
    EXPECT_EQ(irradiance.value.r, 0);
}
