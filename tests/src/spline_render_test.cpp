// SplineRenderMat and SplineRenderVol in the real Skinworks, rendered by the older stand-in:
// strands from a file drawn inside a box container, the set-up's messages, the file's name
// through linktab.ini, object space, and the entry normal of a ray that starts inside a tube.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"

using namespace stand_in;

namespace {

namespace fs = std::filesystem;

// A folder of the test's own for the strand files, and for linktab.ini (SI_LOCATION names it).
class SplineRender : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "spline_render-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        setenv("SI_LOCATION", folder.c_str(), 1);
        print_messages(false);
        clear_messages();
    }
    void TearDown() override {
        unsetenv("SI_LOCATION");
        fs::remove_all(folder);
    }

    std::string write(const std::string& name, const std::string& text) {
        const fs::path path = fs::path(folder) / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path.string();
    }

    // Looking down -z at a box container from (-1, -1, -1) to (1, 1, 1) before a blue wall, or
    // before nothing. The strands are red (mode 0: their diffuse colour as it stands) unless lit
    // says otherwise.
    Scene container_scene(const std::string& file, const std::string& box_transform = "{}",
                          bool object_space = false,
                          const std::string& material = R"("mode": 0, "diffuse": [1, 0, 0, 1])",
                          bool wall = true) {
        const std::string wall_object = R"({"name": "wall", "shape": "quad",
             "corners": [[-9, -9, -4], [9, -9, -4], [9, 9, -4], [-9, 9, -4]], "material": "wall"},)";
        return test_support::scene(R"({
          "generation": "older", "libraries": ["skinworks"],
          "camera": {"position": [0, 0, 5], "look_at": [0, 0, 0], "up": [0, 1, 0],
                     "resolution": [32, 32], "frame": 1},
          "options": {"max_trace_depth": 2, "threads": 3},
          "shaders": {
            "lamp": {"shader": "soft_point", "params": {"color": [1, 1, 1, 1]}},
            "wall": {"shader": "soft_material", "params": {"mode": 0, "diffuse": [0, 0, 1, 1]}},
            "strands": {"shader": "SplineRenderMat",
                        "params": {"material": {)" + material + R"(, "lights": ["key"]},
                                   "thickness": 0.4, "object_space": )" +
                                   (object_space ? "true" : "false") + R"(,
                                   "file": ")" + file + R"("}},
            "inside": {"shader": "SplineRenderVol"}
          },
          "lights": [{"name": "key", "shader": "lamp", "position": [0, 0, 5]}],
          "objects": [
            )" + (wall ? wall_object : "") + R"(
            {"name": "box", "shape": "box", "min": [-1, -1, -1], "max": [1, 1, 1],
             "transform": )" + box_transform + R"(, "material": "strands", "volume": "inside"}
          ]
        })");
    }

    Color pixel(Session& session, int x, int y) {
        Color c{};
        session.buffers().color.get(x, y, c);
        return c;
    }

    std::vector<Message> of_kind(const char* kind) {
        std::vector<Message> kept;
        for (const Message& m : messages())
            if (m.kind == kind)
                kept.push_back(m);
        return kept;
    }

    std::string folder;
};

// One upright strand at x, from y = -0.7 to 0.7.
std::string upright_strand(float x) {
    const std::string at = std::to_string(x);
    return "one strand\nstrands 1\n1\n" + at + " -0.7 0\n" + at + " 0.7 0\n";
}

TEST_F(SplineRender, DrawsTheStrandsInsideTheContainerAndTheWallAroundThem) {
    write("hair.1.kxh", upright_strand(0));
    Session session;
    session.load(container_scene(folder + "/hair"));
    session.init();
    session.render(1);
    session.exit();
    const Color centre = pixel(session, 16, 16), beside = pixel(session, 8, 16);
    EXPECT_NEAR(centre.r, 1, 1e-4f);
    EXPECT_NEAR(centre.b, 0, 1e-4f);
    // Through the container, unchanged.
    EXPECT_NEAR(beside.r, 0, 1e-4f);
    EXPECT_NEAR(beside.b, 1, 1e-4f);
    EXPECT_TRUE(of_kind("warning").empty());
    EXPECT_TRUE(of_kind("error").empty());
    EXPECT_EQ(live_allocations_count(), 0);
}

TEST_F(SplineRender, PrintsItsStartUpLineAndTheGridsProgress) {
    std::string file = "a hundred strands\nstrands 100\n";
    for (int i = 0; i < 100; ++i) {
        const std::string x = std::to_string(-0.9 + 0.018 * i);
        file += "1\n" + x + " -0.5 0\n" + x + " 0.5 0\n";
    }
    write("hair.1.kxh", file);
    RunSettings settings;
    settings.threads = 2;
    Session session(settings);
    session.load(container_scene(folder + "/hair"));
    session.init();
    session.exit();
    std::vector<std::string> info;
    for (const Message& m : of_kind("info"))
        if (m.text.find("KX_SplineRender") != std::string::npos ||
            m.text.find("Stage") != std::string::npos || m.text == "\n")
            info.push_back(m.text);
    const std::vector<std::string> expected = {
        "Name: KX_SplineRender, Module: MATERIAL_SHADERS, Version: 1.03\n",
        "Stage 1 of 2, progress:  30%\n", "Stage 1 of 2, progress:  60%\n",
        "Stage 1 of 2, progress:  90%\n", "Stage 1 of 2, progress: 100%\n", "\n",
        "Stage 2 of 2, progress:  30%\n", "Stage 2 of 2, progress:  60%\n",
        "Stage 2 of 2, progress:  90%\n", "Stage 2 of 2, progress: 100%\n"};
    EXPECT_EQ(info, expected);
}

TEST_F(SplineRender, AFileThatIsMissingShowsWhatLiesBehindWithoutAMessage) {
    write("hair.2.kxh", upright_strand(0)); // another frame's
    Session session;
    session.load(container_scene(folder + "/hair"));
    session.init(1);
    session.render(1);
    session.exit();
    EXPECT_NEAR(pixel(session, 16, 16).b, 1, 1e-4f);
    EXPECT_TRUE(of_kind("warning").empty());
    EXPECT_TRUE(of_kind("error").empty());
}

TEST_F(SplineRender, NoFileNamedIsSaidOnce) {
    Session session;
    session.load(container_scene(""));
    session.init();
    session.render(1);
    session.exit();
    EXPECT_NEAR(pixel(session, 16, 16).b, 1, 1e-4f);
    const std::vector<Message> warnings = of_kind("warning");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].text.find("no strand file is named"), std::string::npos);
}

TEST_F(SplineRender, TheFileNameGoesThroughLinktab) {
    // The scene names the strand at the left, or a folder of another machine; linktab.ini sends
    // either name to the one at the right.
    write("left/hair.1.kxh", upright_strand(-0.5f));
    write("right/hair.1.kxh", upright_strand(0.5f));
    write("linktab.ini",
          folder + "/right " + folder + "/left\n" + folder + "/right " + folder + "/elsewhere\n");
    for (const char* named : {"/left/hair.kxh", "/elsewhere/hair.kxh"}) {
        SCOPED_TRACE(named);
        Session session;
        session.load(container_scene(folder + named));
        session.init();
        session.render(1);
        session.exit();
        EXPECT_NEAR(pixel(session, 19, 16).r, 1, 1e-4f); // x = 0.5 at depth 0
        EXPECT_NEAR(pixel(session, 12, 16).b, 1, 1e-4f);
    }
}

TEST_F(SplineRender, ObjectSpaceStrandsMoveWithTheContainer) {
    // The container moved by 0.5 to the right: in object space the strand goes along.
    write("hair.1.kxh", upright_strand(0));
    for (bool object_space : {false, true}) {
        SCOPED_TRACE(object_space);
        clear_messages();
        Session session;
        session.load(container_scene(folder + "/hair", R"({"translate": [0.5, 0, 0]})",
                                     object_space));
        session.init();
        session.render(1);
        session.exit();
        EXPECT_NEAR(pixel(session, 16, 16).r, object_space ? 0 : 1, 1e-4f);
        EXPECT_NEAR(pixel(session, 19, 16).r, object_space ? 1 : 0, 1e-4f);
    }
}

TEST_F(SplineRender, AMovedContainerWithNothingBehindItDrawsItsStrandOnce) {
    // The box and its strand moved by 0.3 to the right, nothing behind them: the strand shows at
    // x = 0.3 alone, never again where it would stand unmoved; around it the empty background.
    write("hair.1.kxh", upright_strand(0));
    Session session;
    session.load(container_scene(folder + "/hair", R"({"translate": [0.3, 0, 0]})", true,
                                 R"("mode": 0, "diffuse": [1, 0, 0, 1])", false));
    session.init();
    session.render(1);
    session.exit();
    // Columns 17 and 18 hold x = 0.3 at depth 0; 15 and 16 would hold x = 0.
    struct Column {
        int x;
        float seen; // red and alpha
    } columns[] = {{17, 1}, {18, 1}, {15, 0}, {16, 0}, {8, 0}, {24, 0}};
    for (const Column& column : columns) {
        SCOPED_TRACE(column.x);
        const Color c = pixel(session, column.x, 16);
        EXPECT_NEAR(c.r, column.seen, 1e-4f);
        EXPECT_NEAR(c.a, column.seen, 1e-4f);
    }
}

// A strand slanted off the view axis pierces the front face of a container turned a quarter
// round y.
// The eye ray's inside part starts within the tube, so the hit takes the container's entry
// normal, which faces the lamp at the camera: fully lit, not turned a second time (it would
// then face sideways and see no light).
TEST_F(SplineRender, ARayStartingInsideATubeTakesTheEntryNormalAsItStands) {
    write("hair.1.kxh", "one strand\nstrands 1\n1\n0 0 0\n0.3 0 2\n");
    Session session;
    session.load(container_scene(folder + "/hair", R"({"rotate": [0, 90, 0]})", false,
                                 R"("mode": 1, "diffuse": [1, 0, 0, 1])"));
    session.init();
    session.render(1);
    session.exit();
    EXPECT_GT(pixel(session, 16, 16).r, 0.9f);
}

} // namespace
