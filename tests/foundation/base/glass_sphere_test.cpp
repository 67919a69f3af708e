// A glass sphere rendered by the stand-in: the eye ray enters from air into glass, the ray inside
// leaves from glass into air. Built per generation: the newer host carries the base material
// itself, the older host is handed Skinworks.
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "records.h"
#include "renderer.h"
#include "scene.h"
#include "stand_in.h"

namespace {

#if SHADER_INTERFACE_OLDER
// The trailing comma matters: glass_scene puts this text straight after the opening brace, before
// the "camera" member.
const char* const header = R"("generation": "older", "libraries": ["skinworks"],)";
#else
const char* const header = R"("generation": "newer", "libraries": [],)";
#endif

// Both arguments are pasted in as raw JSON, so an environment name must bring its own quotes while
// null must not. The camera looks down the z axis through the ball's centre, so its ray meets the
// surface head on at z = 1 and z = -1 and goes straight on whatever the index.
std::string glass_scene(const char* ior = "1.5", const char* environment = "null") {
    return std::string("{") + header + R"(
      "camera": { "position": [0, 0, 5], "look_at": [0, 0, 0], "up": [0, 1, 0],
                  "focal_length": 1.0, "aperture": 0.01, "aspect": 1.0,
                  "resolution": [1, 1], "frame": 1 },
      "options": { "trace": true, "max_reflection_depth": 4, "max_trace_depth": 8,
                   "shadow_mode": "simple", "samples": 1, "threads": 1, "seed": 1 },
      "shaders": { "glass": { "shader": "soft_material",
                              "params": { "mode": 1, "diffuse": [1, 1, 1, 1],
                                          "transparency": 1, "ior": )" +
           ior + R"( } },
                   "grey": { "shader": "grey_sky" } },
      "lights": [],
      "objects": [ { "name": "ball", "shape": "sphere", "center": [0, 0, 0], "radius": 1,
                     "material": "glass" } ],
      "environment": )" +
           environment + R"(, "lens": [], "output": [] })";
}

int grey_sky(Color* result, RenderState*, void*) {
    *result = Color{0.375f, 0.375f, 0.375f, 1};
    return 1;
}

std::unique_ptr<stand_in::Session> new_session() {
    stand_in::RunSettings settings;
    settings.library_folders = {LIBRARY_DIR};
    settings.threads = 1;
    auto session = std::make_unique<stand_in::Session>(settings);
    // Every scene from glass_scene declares "grey", even with a null environment, so the shader is
    // provided in each session, ahead of load.
    session->provide_shader("grey_sky", test_support::provided(grey_sky));
    return session;
}

struct Passage {
    int ray_type;
    float ior_from, ior_to;
};

TEST(GlassSphere, IndicesOnTheWayInAndOut) {
    std::mutex lock;
    std::vector<Passage> passages;
    // The recorder holds the local mutex and vector by reference and must not outlive them.
    stand_in::set_recorder([&](const stand_in::RecordedCall& call) {
        // The state is dereferenced below, so calls without one are dropped along with all other
        // names.
        if (std::string(call.name) != "mi_trace_refraction" || !call.state) return;
        std::lock_guard<std::mutex> hold(lock);
        passages.push_back({call.state->ray_type, call.state->ior_from, call.state->ior_to});
    });
    {
        const auto session = new_session();
        session->load(stand_in::parse_scene(glass_scene(), "glass sphere"));
        session->init();
        session->render(1);
        session->exit();
    }
    // Cleared before the first ASSERT, which returns from the test on failure and would otherwise
    // leave the recorder with dangling references.
    stand_in::set_recorder({});
    ASSERT_EQ(passages.size(), 2u);
    // The type is that of the ray arriving at the surface, not of the one being sent: the eye ray
    // at the front, the refracted ray at the back.
    EXPECT_EQ(passages[0].ray_type, RAY_EYE);
    EXPECT_FLOAT_EQ(passages[0].ior_from, 1.0f);
    EXPECT_FLOAT_EQ(passages[0].ior_to, 1.5f);
    EXPECT_EQ(passages[1].ray_type, RAY_REFRACT);
    EXPECT_FLOAT_EQ(passages[1].ior_from, 1.5f);
    EXPECT_FLOAT_EQ(passages[1].ior_to, 1.0f);
}

// Through a clear ball (index 1: the transparency trace) the rays leave it with no outer shader
// set and miss everything: they see the scene's environment, as an environment trace would.
TEST(GlassSphere, AClearBallShowsTheEnvironmentBehindIt) {
    struct Case {
        const char* ior;
        const char* environment;
        // Alpha tells the outcomes apart too: the sky writes 1, while a ray that finds no
        // environment leaves 0.
        float grey, alpha;
    } cases[] = {{"1", "\"grey\"", 0.375f, 1}, {"1.5", "\"grey\"", 0.375f, 1}, {"1", "null", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ior) + " " + c.environment);
        // A new session for each case keeps one case's scene and pixels out of the next.
        const auto session = new_session();
        session->load(stand_in::parse_scene(glass_scene(c.ior, c.environment), "clear ball"));
        session->init();
        session->render(1);
        session->exit();
        Color seen{};
        // Read after exit but while the session still lives, since the buffers are reached through
        // it.
        session->buffers().color.get(0, 0, seen);
        EXPECT_NEAR(seen.r, c.grey, 1e-5f);
        EXPECT_NEAR(seen.b, c.grey, 1e-5f);
        EXPECT_NEAR(seen.a, c.alpha, 1e-5f);
    }
}

} // namespace
