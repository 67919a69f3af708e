// Vol3DtxtMat and Vol3DtxtVol: the march along a segment through the stand-in's solid ramp, worked
// by hand; the density's falloff; and the pair rendered from Skinworks (set-up per block, ids,
// the warning, a second render in the same process).
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "KX_Vol3Dtxt.h"
#include "renderer.h"
#include "stand_in.h"

namespace {

std::string generation_and(const std::string& body) {
    return R"({"generation": "older", )" + body + "}";
}

// A block whose one texture layer is the solid texture `texture`, with its record.
struct IsosurfaceFixture {
    Vol3DtxtParams block{};
    IsosurfacePair::Record record{};
    SolidTextureSettings settings{};
    OptionsRecord options{};
    RenderState state{};

    IsosurfaceFixture(Tag texture, float threshold, int steps) {
        block.material.textures.count = 1;
        block.material.textures.storage[0].texture = texture;
        block.material.textures.storage[0].bump_type = BUMP_SOLID_TEXTURE;
        record.material = &block.material;
        record.entry_normal = {0, 0, 7}; // not a unit vector: easy to tell apart
        settings.threshold = threshold;
        settings.steps = steps;
        settings.step = 1.0f / static_cast<float>(steps);
        settings.step2 = settings.step * settings.step;
        settings.use_intensity = 1;
        state.options = &options;
        state.ray_type = RAY_EYE;
        state.normal = {0, 1, 0};
    }
    int hit(Vector3 p0, Vector3 p1, Vector3* normal, Vector3* point) {
        return IsosurfacePair::content_hit(&state, p0, p1, &settings, normal, point, &record, 0);
    }
};

void expect_vector(Vector3 v, Vector3 expected) {
    EXPECT_NEAR(v.x, expected.x, 1e-5);
    EXPECT_NEAR(v.y, expected.y, 1e-5);
    EXPECT_NEAR(v.z, expected.z, 1e-5);
}

} // namespace

TEST(Vol3Dtxt, MarchesAlongAnAxisAlignedRampToTheFirstCrossing) {
    stand_in::Session session;
    session.load(stand_in::parse_scene(
        generation_and(R"("textures": {"ramp": {"solid": "ramp", "axis": "x", "scale": 1}})"),
        "ramp", "."));
    // Density x (the mean of grey r, g, b) along x from 0 to 1, or back from 1 to 0.
    struct Case {
        const char* what;
        Vector3 p0, p1;
        float threshold;
        int steps, depth;
        bool hit;
        Vector3 point, normal;
        int hit_kind;
    };
    const Case cases[] = {
        // Coarse samples at 1/4, 1/2: 1/2 crosses 0.35; refined from 1/4 in sixteenths: 5/16 does
        // not, 6/16 does. The gradient (0.05, 0, 0) is turned to face the ray.
        {"near side", {0, 0, 0}, {1, 0, 0}, 0.35f, 4, 0, true, {0.375f, 0, 0}, {-1, 0, 0}, 0},
        // Three steps: 1/3 does not cross, 2/3 does; refined from 1/3 in ninths: 4/9.
        {"three steps", {0, 0, 0}, {1, 0, 0}, 0.35f, 3, 0, true, {4 / 9.0f, 0, 0}, {-1, 0, 0},
         0},
        // Odd depth: the far side, where the density falls below the threshold. From x = 1 the
        // coarse samples 0.75, 0.5, 0.25: the last crosses; refined from 0.5: 0.4375, 0.375, 0.3125.
        {"far side", {1, 0, 0}, {0, 0, 0}, 0.35f, 4, 1, true, {0.3125f, 0, 0}, {1, 0, 0}, 0},
        // Crossing in the first interval: 1/16 does not, 2/16 does. The gradient 0.05 is weak
        // there: the entry normal, and the hit nudged by step squared along the state normal.
        {"first interval", {0, 0, 0}, {1, 0, 0}, 0.1f, 4, 0, true, {0.125f, 0.0625f, 0},
         {0, 0, 7}, 1},
        // The segment's own ends are not sampled: a crossing only at x = 1 is missed.
        {"ends not sampled", {0, 0, 0}, {1, 0, 0}, 0.8f, 4, 0, false, {}, {}, 0},
        {"never crosses", {0, 0, 0}, {1, 0, 0}, 2.0f, 8, 0, false, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IsosurfaceFixture f(session.tag("ramp"), c.threshold, c.steps);
        f.record.depth = c.depth;
        Vector3 normal{-9, -9, -9}, point{-9, -9, -9};
        ASSERT_EQ(f.hit(c.p0, c.p1, &normal, &point), c.hit ? 1 : 0);
        EXPECT_EQ(f.record.hit_kind, c.hit_kind);
        if (!c.hit) continue;
        expect_vector(point, c.point);
        expect_vector(normal, c.normal);
    }
}

TEST(Vol3Dtxt, AFailedLookUpGivesNoDensityAndALayerOfBumpType666IsTheSolidTexture) {
    stand_in::Session session;
    session.load(stand_in::parse_scene(
        generation_and(R"("textures": {"ramp": {"solid": "ramp", "axis": "x", "scale": 1}})"),
        "ramp", "."));
    IsosurfaceFixture f(session.tag("ramp") + 1000, 0.5f, 4); // a tag that names nothing
    EXPECT_EQ(solid_density(&f.state, {0.7f, 0, 0}, f.block.material.textures.storage[0],
                            f.settings),
              0.0f);
    EXPECT_EQ(find_solid_texture(&f.block.material), &f.block.material.textures.storage[0]);
    f.block.material.textures.storage[0].bump_type = BUMP_PLANE_XY;
    EXPECT_EQ(find_solid_texture(&f.block.material), nullptr);
    EXPECT_EQ(find_solid_texture(nullptr), nullptr);
}

TEST(Vol3Dtxt, TheFalloffFadesTheDensityOutBetweenSevenTenthsOfTheRadiusAndTheRadius) {
    stand_in::Session session;
    session.load(stand_in::parse_scene(generation_and(R"("objects": [
        {"name": "ball", "shape": "sphere", "center": [0, 0, -5], "radius": 1}])"),
                                       "ball", "."));
    RenderState state{};
    state.instance_tag = session.tag("ball");
    struct Case {
        float r;        // distance from the object's origin, radius 2
        float expected; // of density 0.8
    };
    const Case cases[] = {
        {0.5f, 0.8f}, {1.4f, 0.8f}, // within 0.7 R: kept
        {1.7f, 0.4f},               // halfway through the fade: cos(pi / 2) + 1 = 1, halved
        {1.999f, 0.8f * 0.5f * (std::cos((1.999 / 2 - 0.7) * M_PI / 0.3) + 1)},
        {2.5f, 0.0f}, // beyond R
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        float density = 0.8f;
        density_falloff(&state, &density, {0, c.r, -5}, 2.0f);
        EXPECT_NEAR(density, c.expected, 1e-5);
    }
}

namespace {

// Two pixels looking down -z: the left one through box "a" (x from -2 to -0.5), the right one
// through box "b"; behind them a grey card. The ramp along z with scale -0.2 has density 0.8 at
// the boxes' front (z = -4) and 0.9 at z = -4.5.
std::string two_boxes(const char* b_textures, const char* a_steps = "8") {
    return generation_and(std::string(R"("libraries": ["skinworks"],
      "camera": {"resolution": [2, 1]}, "options": {"threads": 1},
      "textures": {"ramp": {"solid": "ramp", "axis": "z", "scale": -0.2}},
      "shaders": {
        "back": {"shader": "soft_material", "params": {"mode": 0, "diffuse": [0.5, 0.5, 0.5, 1]}},
        "a": {"shader": "Vol3DtxtMat", "params": {
          "material": {"mode": 0, "diffuse": [0.9, 0.3, 0.1, 1],
                       "textures": [{"texture": "ramp", "bump_type": 666}]},
          "threshold": 0.85, "use_intensity": true, "steps": )") + a_steps + R"(}},
        "b": {"shader": "Vol3DtxtMat", "params": {
          "material": {"mode": 0, "diffuse": [0.1, 0.3, 0.9, 1], "textures": )" +
           b_textures + R"(},
          "threshold": 0.85, "use_intensity": true, "steps": 8}},
        "inside": {"shader": "Vol3DtxtVol"}},
      "objects": [
        {"name": "back", "shape": "quad", "material": "back",
         "corners": [[-9, -9, -10], [9, -9, -10], [9, 9, -10], [-9, 9, -10]]},
        {"name": "a", "shape": "box", "material": "a", "volume": "inside",
         "min": [-2, -1, -6], "max": [-0.5, 1, -4]},
        {"name": "b", "shape": "box", "material": "b", "volume": "inside",
         "min": [0.5, -1, -6], "max": [2, 1, -4]}])");
}

stand_in::RunSettings with_skinworks() {
    stand_in::RunSettings settings;
    settings.library_folders = {LIBRARY_DIR};
    settings.threads = 1;
    return settings;
}

Color pixel(stand_in::Session& session, int x) {
    Color c{};
    session.buffers().color.get(x, 0, c);
    return c;
}

void expect_rgb(Color c, float r, float g, float b) {
    EXPECT_NEAR(c.r, r, 1e-5);
    EXPECT_NEAR(c.g, g, 1e-5);
    EXPECT_NEAR(c.b, b, 1e-5);
}

} // namespace

TEST(Vol3Dtxt, EachBlockGetsItsOwnIdAndRecordsAndTheIdsStartAgainAfterTheExit) {
    stand_in::Session session(with_skinworks());
    session.load(stand_in::parse_scene(
        two_boxes(R"([{"texture": "ramp", "bump_type": 666}])"), "two boxes", "."));
    for (int frame : {1, 2}) { // the second render sets its instances up again
        SCOPED_TRACE(frame);
        session.init(frame);
        const auto* a = static_cast<const Vol3DtxtParams*>(session.parameters("a"));
        const auto* b = static_cast<const Vol3DtxtParams*>(session.parameters("b"));
        EXPECT_EQ((std::set<int>{a->id, b->id}), (std::set<int>{1, 2}));
        session.render(frame);
        expect_rgb(pixel(session, 0), 0.9f, 0.3f, 0.1f);
        expect_rgb(pixel(session, 1), 0.1f, 0.3f, 0.9f);
        session.exit();
        EXPECT_EQ(a->id, 0);
        EXPECT_EQ(b->id, 0);
    }
}

TEST(Vol3Dtxt, ABlockWithoutASolidTextureWarnsAndShowsWhatLiesBehind) {
    stand_in::clear_messages();
    stand_in::Session session(with_skinworks());
    session.load(stand_in::parse_scene(two_boxes("[]"), "two boxes", "."));
    session.init();
    const auto* b = static_cast<const Vol3DtxtParams*>(session.parameters("b"));
    EXPECT_NE(b->id, 0);
    session.render(1);
    expect_rgb(pixel(session, 0), 0.9f, 0.3f, 0.1f);
    expect_rgb(pixel(session, 1), 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(b->material.transparency, 0.0f); // the fallback shades a copy
    session.exit();
    int warnings = 0;
    for (const auto& m : stand_in::messages()) {
        if (m.text.find("Cannot find 3D texture") != std::string::npos) ++warnings;
    }
    EXPECT_EQ(warnings, 1);
}

TEST(Vol3Dtxt, FewerThanThreeStepsMarchInThree) {
    // With no coarse sample at all the march would find nothing; in thirds, z = -4.67 crosses.
    for (const char* steps : {"1", "0", "-5"}) {
        SCOPED_TRACE(steps);
        stand_in::Session session(with_skinworks());
        session.load(stand_in::parse_scene(
            two_boxes(R"([{"texture": "ramp", "bump_type": 666}])", steps), "two boxes", "."));
        session.init();
        session.render(1);
        expect_rgb(pixel(session, 0), 0.9f, 0.3f, 0.1f);
        session.exit();
    }
}
