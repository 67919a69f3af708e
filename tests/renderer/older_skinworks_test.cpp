// The older host with the real Skinworks library: it is handed the module, reaches the renderer
// through its forwarders, and its base material and light shade a small scene.
#include <gtest/gtest.h>

#include "fixture.h"

using namespace stand_in;

namespace {

float brightness(Session& session, int x, int y) {
    Color c{};
    session.buffers().color.get(x, y, c);
    return c.r + c.g + c.b;
}

} // namespace

TEST(OlderSkinworks, BaseMaterialAndLightShadeWithShadows) {
    RunSettings settings; // Skinworks from the build tree, its declarations from the project's
    settings.threads = 2;
    Session session(settings);
    // Looking straight down at a grey floor, a red ball between it and the lamp above.
    session.load(test_support::scene(R"({
      "generation": "older", "libraries": ["skinworks"],
      "camera": {"position": [0, 5, 0], "look_at": [0, 0, 0], "up": [0, 0, -1],
                 "resolution": [32, 32]},
      "shaders": {
        "lamp": {"shader": "soft_point", "params": {"color": [1, 1, 1, 1], "shadows": true}},
        "grey": {"shader": "soft_material",
                 "params": {"mode": 1, "diffuse": [0.7, 0.7, 0.7, 1], "lights": ["key"]}},
        "red": {"shader": "soft_material",
                "params": {"mode": 1, "diffuse": [0.9, 0.1, 0.1, 1], "lights": ["key"]}}
      },
      "lights": [{"name": "key", "shader": "lamp", "position": [1.5, 3, 0]}],
      "objects": [
        {"name": "floor", "shape": "plane", "size": [6, 6], "material": "grey"},
        {"name": "ball", "shape": "sphere", "center": [0.75, 1.5, 0], "radius": 0.4,
         "material": "red"}
      ]
    })"));
    session.init();
    session.render(1);
    session.exit();
    // The ball's shadow falls on the floor below it, at the image centre.
    Color ball{};
    session.buffers().color.get(23, 16, ball);
    EXPECT_GT(ball.r, 3 * ball.g); // red
    const float lit = brightness(session, 27, 27), shadowed = brightness(session, 16, 16);
    EXPECT_GT(lit, 0.05f);
    EXPECT_LT(shadowed, 0.5f * lit);
}
