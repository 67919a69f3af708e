// Wet's film direction by hand-worked values, its zones, the film re-trace and its film table,
// against the recording renderer. The material is black and lit by nothing, and a reflection ray
// brings white back unless a test sets a scene, so the shaded red channel is the reflectivity the
// zone chose.
#include <climits>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KX_Wet.h"
#include "shading_fixtures.h"
#include "vector_arithmetic.h"

extern "C" int Wet(Color* result, RenderState* state, WetParams* params);
extern "C" void Wet_init(RenderState* state, WetParams* params, int* init_request);
extern "C" void Wet_exit(RenderState* state, WetParams* params);

namespace {

// N = F = (0, 0, 1), T = (0, 1, 0), the point at 0 and a film of thickness 0.1.
struct FilmCase {
    const char* what;
    Vector3 origin;
    float ior;
    bool found;
    Vector3 direction;
};

TEST(FilmRefractionDirection, HandWorkedFilms) {
    const FilmCase cases[] = {
        // theta1 = phi = pi/4, theta2 = asin(sin(pi/4) / 1.5), h = 0.1 sqrt 2: f = -0.025278.
        {"seen at 45 degrees", {0, -1, 1}, 1.5f, true, {0, 0.71588f, -0.69823f}},
        // theta2 = theta1 and beta = alpha: f = 0, straight from the origin to the point.
        {"index 1 and no tilt", {0, -1, 1}, 1, true, {0, 0.70711f, -0.70711f}},
        {"seen edge-on", {0, -1, 0}, 1.5f, false, {}},
        {"origin on the point", {0, 0, 0}, 1.5f, false, {}},
        // An index of 0 is used as 0.0001: sin(pi/4) / 0.0001 has no arc sine.
        {"index 0", {0, -1, 1}, 0, false, {}},
    };
    const Vector3 n{0, 0, 1}, t{0, 1, 0}, point{0, 0, 0};
    for (const FilmCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto direction = film_refraction_direction(n, n, t, c.origin, point, c.ior, 0.1f);
        ASSERT_EQ(direction.has_value(), c.found);
        if (c.found) EXPECT_VEC(*direction, c.direction.x, c.direction.y, c.direction.z);
    }
}

constexpr float block_reflectivity = 0.1f, film_reflectivity = 0.9f, damp_reflectivity = 0.6f;

float damp(double t) {
    return static_cast<float>(block_reflectivity * (1 - t) + damp_reflectivity * t);
}

class WetTest : public MaterialTest {
  protected:
    Hit hit;
    LayeredBlock<WetParams> block;
    WetParams* params = nullptr;

    void SetUp() override {
        MaterialTest::SetUp();
        fake_host.traced = {1, 1, 1, 1};
        WetParams& p = block.fixed;
        p.material.reflectivity = block_reflectivity;
        p.film_reflectivity = film_reflectivity;
        p.damp_reflectivity = damp_reflectivity;
        p.film_shiny = p.damp_shiny = 10;
        p.noise_octaves = 1;
        p.noise_persistence = 0.5f;
        p.contrast = 1;
        p.film_ior = 1.33f;
        p.film_depth = 0.1f;
        p.wet_low = 0.3f; // a texture mask's lo 0.296, hi 0.704
        p.wet_high = 0.7f;
    }

    void TearDown() override {
        if (params) Wet_exit(&hit.state, params);
        EXPECT_EQ(fake_host.live_blocks, 0) << "the film table is released";
    }

    // Builds the block and runs its instance init.
    void start() {
        params = block.build();
        Wet_init(&hit.state, params, nullptr);
        ASSERT_NE(params->film_slot, nullptr);
    }

    // The mask comes from layer 1, whose grey level is the mask value.
    void mask_from_texture(float grey) {
        block.fixed.texture_mask = 1;
        block.fixed.mask_layer = 1;
        block.layers.push_back(layer_of(7));
        fake_host.texture = [grey](Tag, Vector3, Color* texel) {
            *texel = {grey, grey, grey, 1};
            return 1;
        };
    }

    Color shade(RenderState* state) {
        Color result{};
        EXPECT_EQ(Wet(&result, state, params), 1);
        return result;
    }
};

struct ZoneCase {
    const char* what;
    float grey;
    int mask_layer, invert;
    float contrast, high;
    float reflectivity;
};

class TextureMaskZones : public WetTest, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(TextureMaskZones, ShadeTheZoneOfTheMappedMask) {
    const ZoneCase& c = GetParam();
    mask_from_texture(c.grey);
    block.fixed.mask_layer = c.mask_layer;
    block.fixed.invert_mask = c.invert;
    block.fixed.contrast = c.contrast;
    block.fixed.wet_high = c.high;
    start();
    EXPECT_NEAR(shade(&hit.state).r, c.reflectivity, 1e-5);
    EXPECT_EQ(fake_host.count("trace_reflection"), 1) << "only the base reflection is traced";
}

// With wet_high 1, hi = 1.01: a mask of 1 is damp with t = 0.01 / 0.714.
const float damp_at_one = damp(0.01 / 0.714);

INSTANTIATE_TEST_SUITE_P(
    Wet, TextureMaskZones,
    ::testing::Values(
        ZoneCase{"damp halfway", 0.5f, 1, 0, 1, 0.7f, damp(0.5)},
        ZoneCase{"dry", 0.9f, 1, 0, 1, 0.7f, block_reflectivity},
        ZoneCase{"inverted 0.4 is 0.6", 0.4f, 1, 1, 1, 0.7f, damp((0.704 - 0.6) / 0.408)},
        ZoneCase{"contrast 2 turns 0.25 into 0.5", 0.25f, 1, 0, 2, 0.7f, damp(0.5)},
        ZoneCase{"contrast 0 leaves the mask", 0.5f, 1, 0, 0, 0.7f, damp(0.5)},
        ZoneCase{"negative contrast leaves the mask", 0.5f, 1, 0, -2, 0.7f, damp(0.5)},
        ZoneCase{"missing layer is 1, not 1.001", 0.2f, 2, 0, 1, 1, damp_at_one},
        ZoneCase{"missing layer inverted is 1 too", 0.2f, 2, 1, 1, 1, damp_at_one},
        ZoneCase{"the lowest layer number is a missing layer", 0.2f, INT_MIN, 0, 1, 1, damp_at_one},
        ZoneCase{"brighter than white is a missing layer", 1.5f, 1, 0, 1, 1, damp_at_one},
        ZoneCase{"brighter than white inverted", 1.5f, 1, 1, 1, 1, damp_at_one}));

struct NoiseCase {
    float low, high;
    float reflectivity;
};

// At noise frequency 0 every point samples the lattice, where the noise is 0.5, stretched to
// m = (0.5 - 0.35) / 0.3 = 0.5; the thresholds map to 0.3 low + 0.35 and 0.3 high + 0.35.
class NoiseMaskZones : public WetTest, public ::testing::WithParamInterface<NoiseCase> {};

TEST_P(NoiseMaskZones, ShadeTheZoneOfTheStretchedNoise) {
    block.fixed.wet_low = GetParam().low;
    block.fixed.wet_high = GetParam().high;
    start();
    EXPECT_NEAR(shade(&hit.state).r, GetParam().reflectivity, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Wet, NoiseMaskZones,
                         ::testing::Values(NoiseCase{0, 1, damp((0.65 - 0.5) / 0.3)},
                                           NoiseCase{0, 0, block_reflectivity}));

TEST_F(WetTest, TheWetZoneIsExactlyTheColourTheFilmRetraceBrings) {
    mask_from_texture(0.2f);
    start();
    fake_host.traced = {3, -2, 0.5f, 0.25f}; // no clamp follows
    hit.state.hit_ref_a = 7;
    hit.state.hit_ref_b = 8;
    hit.state.reflection_depth = 2;
    const Color result = shade(&hit.state);
    EXPECT_RGBA(result, 3, -2, 0.5f, 0.25f);

    ASSERT_EQ(fake_host.count("trace_reflection"), 1);
    const RendererCall& retrace = *fake_host.first("trace_reflection");
    EXPECT_VEC(retrace.point, 0, 0, 5); // from the ray's origin
    EXPECT_EQ(retrace.hit_ref_a, 0);
    // A flat mask leaves the film flat, and a ray along the normal is not bent.
    EXPECT_VEC(retrace.direction, 0, 0, -1);
    EXPECT_VEC(hit.state.point, 0, 0, 1);
    EXPECT_EQ(hit.state.hit_ref_a, 7);
    EXPECT_EQ(hit.state.hit_ref_b, 8);
    EXPECT_EQ(hit.state.reflection_depth, 1);
}

TEST_F(WetTest, NoiseBelowTheLowThresholdIsWet) {
    block.fixed.wet_low = block.fixed.wet_high = 0.6f; // lo = hi = 0.53, m = 0.5
    start();
    fake_host.traced = {0.25f, 0.5f, 0.75f, 1};
    const Color result = shade(&hit.state);
    EXPECT_RGBA(result, 0.25f, 0.5f, 0.75f, 1);
    EXPECT_VEC(fake_host.first("trace_reflection")->point, 0, 0, 5);
}

// Scenes for the film re-trace: each trace of the list shades a child state of the tracing state
// with this Wet instance, until the list ends and the trace brings back `last`.
class FilmScene {
  public:
    FilmScene(WetParams* params, int depth, Color last)
        : params_(params), depth_(depth), last_(last) {
        fake_host.reflection_scene = [this](Color* out, RenderState* tracer, Vector3* along) {
            const Vector3 direction = *along;
            if (static_cast<int>(hits.size()) == depth_) {
                *out = last_;
                return 1;
            }
            Hit& child = *hits.emplace_back(std::make_unique<Hit>());
            child.state.parent = tracer;
            child.state.origin = tracer->point;
            child.state.direction = direction;
            child.state.point = tracer->point + direction * 2;
            child.state.reflection_depth = tracer->reflection_depth + 1;
            return Wet(out, &child.state, params_);
        };
    }
    ~FilmScene() { fake_host.reflection_scene = nullptr; }

    std::vector<std::unique_ptr<Hit>> hits;

  private:
    WetParams* params_;
    int depth_;
    Color last_;
};

TEST_F(WetTest, OnlyTheFirstSurfaceTheRetraceMeetsLiesUnderTheFilm) {
    mask_from_texture(0.2f); // wet everywhere
    start();
    FilmScene scene(params, 2, {1, 0, 1, 1});
    // The first hit, under the film, mirrors with the film's reflectivity what its reflection
    // meets: a second wet point of the same instance, which re-traces through its own film and
    // so brings back the scene's last colour untouched.
    const Color result = shade(&hit.state);
    EXPECT_RGBA(result, film_reflectivity, 0, film_reflectivity, 1);
    ASSERT_EQ(scene.hits.size(), 2u);
    ASSERT_EQ(fake_host.count("trace_reflection"), 3);
    const RendererCall* last = nullptr;
    for (const RendererCall& call : fake_host.calls)
        if (call.name == "trace_reflection") last = &call;
    const Vector3 second_origin = scene.hits[1]->state.origin;
    // The second point re-traced from its own origin.
    EXPECT_VEC(last->point, second_origin.x, second_origin.y, second_origin.z);
}

TEST_F(WetTest, UnderTheFilmTheSurfaceTakesTheFilmNormal) {
    // A solid mask layer rising along x tilts the film towards +x: v = (-1/64, 0, 1) gives
    // T = (1, 0, 0). The layer's grey at its texture space is the mask value 0.5.
    block.fixed.texture_mask = 1;
    block.fixed.mask_layer = 1;
    block.fixed.wet_low = 0.7f; // lo 0.704: r = 0.5 / 0.704
    block.fixed.film_depth = 0.5f;
    TextureLayer solid = layer_of(7);
    solid.bump_type = BUMP_SOLID_TEXTURE;
    block.layers.push_back(solid);
    fake_host.texture = [](Tag, Vector3 at, Color* texel) {
        const float grey = at.z > 0.5f ? at.x : 0.5f; // the hit point lies at z = 1
        *texel = {grey, grey, grey, 1};
        return 1;
    };
    start();
    FilmScene scene(params, 1, {1, 1, 1, 1});
    shade(&hit.state);
    ASSERT_EQ(scene.hits.size(), 1u);
    // tilt = 0.5 r^2 = 0.252211; F = normalised (tilt, 0, 1 - tilt).
    const RenderState& under = scene.hits[0]->state;
    EXPECT_VEC(under.normal, 0.319588f, 0, 0.947556f);
    EXPECT_NEAR(under.normal_dot_dir, dot(under.normal, under.direction), 1e-6);
    // Thickness s = (1 - r) 2 0.5 10 = 2.8977; seen along the normal from 4 away, theta1 =
    // acos F.z, theta2 = asin(sin theta1 / 1.33), phi = 0: f = 0.23916 along -T.
    EXPECT_VEC(under.direction, -0.059684f, 0, -0.998217f);
}

struct FilmTiltCase {
    const char* what;
    int bump_type;
    Vector3 film_normal;
};

TEST_F(WetTest, TheMaskLayersSlopeAlongItsBasisTiltsTheFilm) {
    // The mask rises by 0.01 one texel along u and by 0.02 one texel along v from 0.2 at the
    // point: a = -0.01, b = -0.02. lo 0.296, r = 0.2 / 0.296, tilt = 0.1 r^2 = 0.0456538; the
    // film normal is F = normalised (tilt T + (1 - tilt) N) with T = -(v.x, v.y, 0) normalised.
    const FilmTiltCase cases[] = {
        // U = x, V = y: v = (-0.01, -0.02, 1.03), T = (1, 2, 0) / sqrt 5.
        {"the xy plane", BUMP_PLANE_XY, {0.021369f, 0.042738f, 0.998858f}},
        // The triangle's inverted v runs along x, U = N x V along y, and a and b change sign:
        // v = (0.02, 0.01, 0.97), T = -(2, 1, 0) / sqrt 5.
        {"inverted triangle", BUMP_TRIANGLE_INVERTED, {-0.042738f, -0.021369f, 0.998858f}},
    };
    fake_host.positions[0] = {0, 0, 1};
    fake_host.positions[1] = {1, 0, 1};
    fake_host.positions[2] = {0, 1, 1};
    fake_host.texture_vectors[0] = {0, 0, 0};
    fake_host.texture_vectors[1] = {1, 0, 0};
    fake_host.texture_vectors[2] = {0, 1, 0};
    for (const FilmTiltCase& c : cases) {
        SCOPED_TRACE(c.what);
        block.fixed.texture_mask = 1;
        block.fixed.mask_layer = 1;
        TextureLayer layer = layer_of(7);
        layer.bump_type = c.bump_type;
        block.layers = {layer};
        fake_host.texture = [](Tag, Vector3 at, Color* texel) {
            const float grey = 0.2f + 0.64f * (at.x - 0.5f) + 1.28f * (at.y - 0.5f);
            *texel = {grey, grey, grey, 1};
            return 1;
        };
        start();
        {
            FilmScene scene(params, 1, {1, 1, 1, 1});
            shade(&hit.state);
            ASSERT_EQ(scene.hits.size(), 1u);
            const Vector3 f = scene.hits[0]->state.normal;
            EXPECT_VEC(f, c.film_normal.x, c.film_normal.y, c.film_normal.z);
        }
        Wet_exit(&hit.state, params);
        params = nullptr;
    }
}

TEST_F(WetTest, TheNoisesSlopeAlongTwoTangentsTiltsTheFilm) {
    // p = ((0, 0, 1) + (0.2, 0.4, -0.2)) 1.5 = (0.3, 0.6, 1.2), where the noise is 0.663464:
    // m = (0.663464 - 0.35) / 0.3 = 1.044881, below lo = 3 0.3 + 0.35 = 1.25. Tangents a = N x x
    // = (0, 1, 0) and b = N x a = (-1, 0, 0); the noise is 0.671040 at p + 0.1 a and 0.620666 at
    // p + 0.1 b, so d1 = -0.025252 and d2 = 0.142661, and v = (-d2, d1, 1 - d1 - d2) gives
    // T = (d2, -d1, 0) normalised = (0.984692, 0.174301, 0). r = 0.4 m / lo = 0.334362, tilt =
    // 0.8 r^2 = 0.0894384: F = normalised (tilt T + (1 - tilt) N).
    block.fixed.wet_low = block.fixed.wet_high = 3;
    block.fixed.noise_frequency = 1.5f;
    block.fixed.film_depth = 0.8f;
    fake_host.object_offset = {0.2f, 0.4f, -0.2f};
    start();
    FilmScene scene(params, 1, {1, 1, 1, 1});
    shade(&hit.state);
    ASSERT_EQ(scene.hits.size(), 1u);
    EXPECT_VEC(scene.hits[0]->state.normal, 0.096257f, 0.017038f, 0.995211f);
}

// A black material without mirror, lit by one light whose Phong answer is 0.5: the shaded
// colour is half the specular colour the zone left.
class WetSpecularTest : public WetTest {
  protected:
    void SetUp() override {
        WetTest::SetUp();
        WetParams& p = block.fixed;
        p.material.reflectivity = p.film_reflectivity = p.damp_reflectivity = 0;
        p.material.lights.count = 1;
        p.material.lights.storage[0] = 3;
        fake_host.light_samples[3] = 1;
        fake_host.phong = 0.5f;
    }
};

struct DampSpecularCase {
    const char* what;
    int mode, damp_specular_mode;
    Color specular;
    Color shaded;
};

TEST_F(WetSpecularTest, TheDampZoneFadesTheSpecularTowardsItsOwnIntensity) {
    // A mask of 0.4 is damp with t = (0.704 - 0.4) / 0.408 = 0.745098, s = 0.254902. The
    // specular (0.2, 0.4, 0.6) scaled to intensity 0.6 is w = (0.3, 0.6, 0.9).
    const DampSpecularCase cases[] = {
        // s specular + t w = (0.274510, 0.549020, 0.823529), halved.
        {"Phong, fading", 2, 1, {0.2f, 0.4f, 0.6f, 1}, {0.137255f, 0.274510f, 0.411765f, 1}},
        // s specular: the highlight fades out towards the wet zone.
        {"Phong, not fading", 2, 0, {0.2f, 0.4f, 0.6f, 1}, {0.025490f, 0.050980f, 0.076471f, 1}},
        // t w: a diffuse material gains a highlight towards the wet zone.
        {"diffuse, fading", 1, 1, {0.2f, 0.4f, 0.6f, 1}, {0.111765f, 0.223529f, 0.335294f, 1}},
        {"diffuse, not fading", 1, 0, {0.2f, 0.4f, 0.6f, 1}, {0, 0, 0, 1}},
        // A black specular becomes grey 0.6: t 0.6 = 0.447059.
        {"black specular", 1, 1, {0, 0, 0, 1}, {0.223529f, 0.223529f, 0.223529f, 1}},
    };
    mask_from_texture(0.4f);
    block.fixed.damp_specular = 0.6f;
    for (const DampSpecularCase& c : cases) {
        SCOPED_TRACE(c.what);
        block.fixed.material.mode = c.mode;
        block.fixed.damp_specular_mode = c.damp_specular_mode;
        block.fixed.material.specular = c.specular;
        start();
        const Color shaded = shade(&hit.state);
        EXPECT_RGBA(shaded, c.shaded.r, c.shaded.g, c.shaded.b, c.shaded.a);
        Wet_exit(&hit.state, params);
        params = nullptr;
    }
}

struct FilmSpecularCase {
    const char* what;
    Color specular;
    Color shaded;
};

TEST_F(WetSpecularTest, UnderTheFilmTheSpecularTakesTheFilmsIntensity) {
    const FilmSpecularCase cases[] = {
        // Intensity 0.3 scaled to 0.45: (0.15, 0.3, 0.9), halved.
        {"coloured", {0.1f, 0.2f, 0.6f, 1}, {0.075f, 0.15f, 0.45f, 1}},
        {"black becomes grey", {0, 0, 0, 1}, {0.225f, 0.225f, 0.225f, 1}},
    };
    mask_from_texture(0.2f); // wet
    block.fixed.material.mode = 1;
    block.fixed.film_specular = 0.45f;
    block.fixed.film_specular_mode = 1; // Phong under the film
    for (const FilmSpecularCase& c : cases) {
        SCOPED_TRACE(c.what);
        block.fixed.material.specular = c.specular;
        start();
        {
            FilmScene scene(params, 1, {1, 1, 1, 1});
            const Color shaded = shade(&hit.state);
            EXPECT_RGBA(shaded, c.shaded.r, c.shaded.g, c.shaded.b, c.shaded.a);
            ASSERT_EQ(scene.hits.size(), 1u);
        }
        Wet_exit(&hit.state, params);
        params = nullptr;
    }
}

TEST_F(WetTest, ShadowRaysSkipTheFilmRetrace) {
    mask_from_texture(0.2f);
    block.fixed.material.transparency = 1;
    block.fixed.material.lights.count = 1;
    block.fixed.material.lights.storage[0] = 3;
    start();
    hit.state.ray_type = RAY_SHADOW;
    hit.aim_at_light(3);
    fake_host.traced = {0, 0, 0, 0};
    Color result{0.5f, 0.5f, 0.5f, 1};
    EXPECT_EQ(Wet(&result, &hit.state, params), 1);
    EXPECT_RGB(result, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(fake_host.count("trace_reflection"), 0);
}

struct NoFilmCase {
    const char* what;
    bool instance_init;
    int thread_number;
};

TEST_F(WetTest, WithoutItsFilmTheBaseMaterialIsShaded) {
    const NoFilmCase cases[] = {
        {"no instance init", false, 0},
        {"a thread beyond the table", true, 1},
    };
    mask_from_texture(0.2f); // a wet point
    for (const NoFilmCase& c : cases) {
        SCOPED_TRACE(c.what);
        fake_host.calls.clear();
        params = block.build();
        if (c.instance_init) Wet_init(&hit.state, params, nullptr);
        fake_host.thread_number = c.thread_number;
        EXPECT_NEAR(shade(&hit.state).r, block_reflectivity, 1e-5);
        ASSERT_EQ(fake_host.count("trace_reflection"), 1);
        EXPECT_VEC(fake_host.first("trace_reflection")->point, 0, 0, 1); // a plain reflection
        Wet_exit(&hit.state, params);
    }
}

TEST_F(WetTest, TheThreadIndexIsTheLow16BitsOfTheThreadNumber) {
    fake_host.threads = 3;
    mask_from_texture(0.2f);
    start();
    fake_host.thread_number = 0x10002;
    fake_host.traced = {0.25f, 0.25f, 0.25f, 1};
    const Color result = shade(&hit.state);
    EXPECT_RGB(result, 0.25f, 0.25f, 0.25f);
    EXPECT_VEC(fake_host.first("trace_reflection")->point, 0, 0, 5); // through the film
}

TEST_F(WetTest, InstanceInitMakesOneFilmPerThreadAndExitReleasesIt) {
    fake_host.threads = 3;
    start();
    const WetFilmTable& table = *params->film_slot;
    ASSERT_EQ(table.count, 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(table.entries[k].in_film, 0);
    EXPECT_EQ(fake_host.live_blocks, 1);
    Wet_exit(&hit.state, params);
    EXPECT_EQ(params->film_slot, nullptr);
    EXPECT_EQ(fake_host.live_blocks, 0);
}

TEST_F(WetTest, AFilmThatCannotBeMadeIsReported) {
    fake_host.threads = 3;
    fake_host.allocation_to_fail = 0;
    params = block.build();
    Wet_init(&hit.state, params, nullptr);
    EXPECT_EQ(params->film_slot, nullptr);
    EXPECT_EQ(fake_host_messages(),
              std::vector<std::string>{
                  "mi_error: Wet: no memory for the film of 3 threads; shading without the film"});
}

TEST(WetInit, PrintsItsStartUpLineAndAsksForInstanceInits) {
    reset_fake_host();
    int request = 0;
    Wet_init(nullptr, nullptr, &request);
    EXPECT_EQ(fake_host_messages(),
              std::vector<std::string>{
                  "mi_info: Name: KX_Wet, Module: MATERIAL_SHADERS, Version: 1.01\n"});
    EXPECT_EQ(request, 1);
    Wet_exit(nullptr, nullptr); // the shader exit does nothing
}

} // namespace
