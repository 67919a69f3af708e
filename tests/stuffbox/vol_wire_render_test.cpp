// VolWire rendered by the stand-in from Stuffbox's library: the lattice seen through its
// container, and a light's shadow ray through the container with and without rods between its
// two crossings of the wall.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "stand_in.h"

namespace {

Color render_pixel(const std::string& body, const std::string& shadow_mode = "simple") {
    stand_in::RunSettings settings;
    settings.library_folders = {LIBRARY_DIR};
    settings.threads = 1;
    stand_in::Session session(settings);
    session.load(stand_in::parse_scene(
        R"({"generation": "newer", "libraries": ["stuffbox"], "camera": {"resolution": [1, 1]},
            "options": {"threads": 1, "shadow_mode": ")" +
            shadow_mode + R"("}, )" + body + "}",
        "lattice"));
    session.init();
    session.render(1);
    Color c{};
    session.buffers().color.get(0, 0, c);
    session.exit();
    return c;
}

std::string lattice(const std::string& material, const std::string& rods) {
    return R"("container": {"shader": "VolWireMat", "params": {"material": )" + material + ", " +
           rods + R"(}}, "inside": {"shader": "VolWireVol"})";
}

// The container, a box from z = -4 to -6 around the camera's line of sight, before a card.
std::string through_box(const std::string& rods) {
    return R"("shaders": {)" + lattice(R"({"mode": 0, "diffuse": [0.9, 0.3, 0.1, 1]})", rods) +
           R"(, "back": {"shader": "soft_material",
                         "params": {"mode": 0, "diffuse": [0.25, 0.5, 0.75, 1]}}},
      "objects": [
        {"name": "back", "shape": "quad", "material": "back",
         "corners": [[-5, -5, -10], [5, -5, -10], [5, 5, -10], [-5, 5, -10]]},
        {"name": "box", "shape": "box", "material": "container", "volume": "inside",
         "min": [-1, -1, -6], "max": [1, 1, -4]}])";
}

TEST(VolWireRender, TheLatticeSeenThroughItsContainer) {
    const struct {
        const char* rods;
        Color seen;
    } cases[] = {
        // The y rod on the lines x = 0, z = -5 crosses the line of sight: the container's colour.
        {R"("rods_y": true, "thickness_y": 0.2, "thickness_z": 0.2, "thickness_x": 0.2)",
         {0.9f, 0.3f, 0.1f, 1}},
        {R"("rods_x": true, "thickness_y": 0.2, "thickness_z": 0.2)", {0.9f, 0.3f, 0.1f, 1}},
        // Rods along the line of sight are never met; no rods at all show the card.
        {R"("rods_z": true, "thickness_x": 0.2, "thickness_y": 0.2)", {0.25f, 0.5f, 0.75f, 1}},
        {R"("thickness_x": 0.2)", {0.25f, 0.5f, 0.75f, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rods);
        const Color seen = render_pixel(through_box(c.rods));
        EXPECT_NEAR(seen.r, c.seen.r, 1e-5);
        EXPECT_NEAR(seen.g, c.seen.g, 1e-5);
        EXPECT_NEAR(seen.b, c.seen.b, 1e-5);
    }
}

// The card's middle (0, 0, -5), seen by the camera, is lit from (3, 0, -2) at the cosine 1/sqrt 2;
// the container lies across the light's path, entered at (2.2, 0, -2.8) and left at
// (0.8, 0, -4.2), out of the camera's sight.
std::string lit_through_box(const std::string& rods) {
    return R"("shaders": {)" +
           lattice(R"({"mode": 0, "diffuse": [0.9, 0.3, 0.1, 1], "transparency": 0.75,
                       "lights": ["lamp"]})",
                   rods) +
           R"(, "card": {"shader": "soft_material",
                         "params": {"mode": 1, "diffuse": [1, 1, 1, 1], "lights": ["lamp"]}},
        "lamp": {"shader": "soft_point", "params": {"color": [1, 1, 1, 1], "shadows": true}}},
      "lights": [{"name": "lamp", "shader": "lamp", "position": [3, 0, -2]}],
      "objects": [
        {"name": "card", "shape": "quad", "material": "card",
         "corners": [[-1, -1, -5], [1, -1, -5], [1, 1, -5], [-1, 1, -5]]},
        {"name": "box", "shape": "box", "material": "container", "volume": "inside",
         "min": [0.8, -0.5, -4.5], "max": [2.2, 0.5, -2.5]}])";
}

TEST(VolWireRender, AShadowRayIsFilteredOnlyWithRodsBetweenItsCrossings) {
    const float lit = static_cast<float>(1 / std::sqrt(2.0));
    const struct {
        const char* rods;
        Color filter; // transparency 0.75: diffuse / 2 + 1/2
    } cases[] = {
        // Cells of 1: the y rod on x = 2, z = -3 lies on the light's path inside the box.
        {R"("rods_y": true, "thickness_x": 0.2, "thickness_z": 0.2)", {0.95f, 0.65f, 0.55f, 0}},
        // Cells of 2: every y rod lies at least 0.7 away from the path.
        {R"("rods_y": true, "cell_x": 2, "cell_z": 2, "thickness_x": 0.2, "thickness_z": 0.2)",
         {1, 1, 1, 0}},
    };
    for (const char* mode : {"simple", "segment"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(mode) + " " + c.rods);
            const Color seen = render_pixel(lit_through_box(c.rods), mode);
            EXPECT_NEAR(seen.r, lit * c.filter.r, 1e-5);
            EXPECT_NEAR(seen.g, lit * c.filter.g, 1e-5);
            EXPECT_NEAR(seen.b, lit * c.filter.b, 1e-5);
        }
    }
}

// A turned container whose front wall runs through a rod: the eye ray starts inside the rod and
// meets it at the wall, with the wall's own normal, lit head-on by a lamp at the camera.
TEST(VolWireRender, ARodCutByTheWallShowsTheWallsNormalInATurnedContainer) {
    const Color seen = render_pixel(R"("shaders": {)" +
        lattice(R"({"mode": 1, "diffuse": [0.9, 0.3, 0.1, 1], "lights": ["lamp"]})",
                R"("rods_z": true, "thickness_x": 0.2, "thickness_y": 0.2)") +
        R"(, "lamp": {"shader": "soft_point", "params": {"color": [1, 1, 1, 1]}}},
      "lights": [{"name": "lamp", "shader": "lamp", "position": [0, 0, 0]}],
      "objects": [
        {"name": "box", "shape": "box", "material": "container", "volume": "inside",
         "min": [-1, -1, -1], "max": [1, 1, 1],
         "transform": {"rotate": [90, 0, 0], "translate": [0, 0, -5]}}])");
    // The object's z rods stand upright; the one on its face y = 1 lies in the front wall.
    EXPECT_NEAR(seen.r, 0.9f, 1e-5);
    EXPECT_NEAR(seen.g, 0.3f, 1e-5);
    EXPECT_NEAR(seen.b, 0.1f, 1e-5);
}

} // namespace
