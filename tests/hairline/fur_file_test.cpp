// Fur files read at instance init: names, counts, points, and files that are not as they should
// be, which keep what was read whole and say so once.
#include <cmath>
#include <string>
#include <vector>

#include "fur_file.h"
#include "fur_fixture.h"

namespace {

using FurFile = FurTest;

// Gathers the hairs' segment counts in file order, so one comparison checks both how many hairs
// were kept and which. With a hair count of 0 the loop never touches hairs, which makes it usable
// on an empty instance.
std::vector<int> segment_counts(const FurInstance* instance) {
    std::vector<int> counts;
    for (int i = 0; i < instance->hair_count; ++i)
        counts.push_back(instance->hairs[i].segment_count);
    return counts;
}

// A hair with n segments is written as n and then n + 1 points: "2" is followed by nine numbers,
// and "0" still by its root point 5 5 5. The segment total reported is 2 + 0 + 1 = 3.
TEST_F(FurFile, ReadsHairsInFileOrderWithTheirPoints) {
    write_fur("made by hand\nhairs 3\n2 0 0 0 0 0 1 0 0 2\n0 5 5 5\n1 1 2 3 4 5 6\n");
    FurInstance* instance = make_instance(7);
    // ASSERT ends the test here on null; EXPECT would carry on into the dereferences below.
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(segment_counts(instance), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(instance->hairs[0].points[2].z, 2);
    EXPECT_EQ(instance->hairs[1].points[0].y, 5);
    EXPECT_EQ(instance->hairs[2].points[1].x, 4);
    EXPECT_EQ(instance->hairs[2].points[1].z, 6);
    EXPECT_EQ(instance->cell_count, 4 * 4 * 4);
    EXPECT_NE(instance->cells, nullptr);
    const std::vector<std::string> expected = {
        "mi_info: Filename : " + file_name + "\n", "mi_info: Number of Hairs : 3\n",
        "mi_info: Number of Segments : 3\n", "mi_info: File Read\n"};
    // Lines beginning with "mi_info: Name:" are left out and the rest compared whole, so an extra,
    // lost or reordered message fails the test.
    std::vector<std::string> read;
    for (const std::string& m : fake_host_messages())
        if (m.rfind("mi_info: Name:", 0) != 0) read.push_back(m);
    EXPECT_EQ(read, expected);
}

// With use_frame the block's frame names the file, whatever frame the name carries.
TEST_F(FurFile, TheFrameReplacesTheNamesFrame) {
    // Three different frames are in play: 12 in the name, 7 in the block, 3 in the camera. The
    // file on disk carries 7, without zero padding, so finding one hair shows which frame was
    // used.
    std::ofstream(folder / "hair.7.kxh") << "x\nhairs 1\n1 0 0 0 0 0 1\n";
    // The block keeps a bare pointer into this string, so the string has to outlive make_instance.
    const std::string named = (folder / "hair.0012.kxh").string();
    block.fur_file = named.c_str();
    block.frame = 7;
    hit.camera.frame_number = 3;
    FurInstance* instance = make_instance(7);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->hair_count, 1);
    EXPECT_EQ(count_messages("mi_info: Filename : " + (folder / "hair.7.kxh").string()), 1);
}

TEST_F(FurFile, WithoutUseFrameTheCameraFrameNamesTheFile) {
    std::ofstream(folder / "fur.3.kxh") << "x\nhairs 1\n1 0 0 0 0 0 1\n";
    block.use_frame = 0;
    hit.camera.frame_number = 3;
    FurInstance* instance = make_instance(7);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->hair_count, 1);
}

// Each hair carries a cache per light, first entry -1 until filled; without lights none.
TEST_F(FurFile, ShadowCachesFollowTheLightCount) {
    write_fur("x\nhairs 2\n1 0 0 0 0 0 1\n1 1 0 0 1 0 1\n");
    // The block refers to this array by pointer; static storage keeps it valid beyond the test's
    // body.
    static Tag lights[3] = {4, 5, 6};
    block.lights = {0, 3, lights};
    FurInstance* lit = make_instance(7);
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(lit->shadow_count, 3);
    for (int i = 0; i < lit->hair_count; ++i) {
        ASSERT_NE(lit->hairs[i].tip_shadow, nullptr);
        EXPECT_EQ(lit->hairs[i].tip_shadow[0], -1);
        EXPECT_EQ(lit->hairs[i].root_shadow[0], -1);
        // Of the three entries, the first holds the -1 mark and the last is 0.
        EXPECT_EQ(lit->hairs[i].root_shadow[2], 0);
    }
    // The pointer stays set while the count drops to 0, so it is the count that decides whether
    // caches exist.
    block.lights = {0, 0, lights};
    FurInstance* unlit = make_instance(8);
    ASSERT_NE(unlit, nullptr);
    EXPECT_EQ(unlit->hairs[0].tip_shadow, nullptr);
    EXPECT_EQ(unlit->hairs[1].root_shadow, nullptr);
}

// The per-hair arrays exist where a texture choice needs them.
TEST_F(FurFile, PerHairArraysFollowTheTextureChoices) {
    // Density asks for keep and the tip colour for tip_colors. No thickness texture is chosen
    // here, so thickness_scale stays null.
    write_fur("x\nhairs 2\n1 0 0 0 0 0 1\n1 1 0 0 1 0 1\n");
    block.density_texture = 1;
    block.tip_color_texture = 2;
    FurInstance* instance = make_instance(7);
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance->keep, nullptr);
    EXPECT_EQ(instance->thickness_scale, nullptr);
    EXPECT_NE(instance->tip_colors, nullptr);
}

struct MalformedCase {
    const char* what;
    const char* text;
    std::vector<int> kept; // segment counts of the hairs kept
    const char* message;   // the one warning, "" for none
};

// A bad token ends the reading: the sound third hair after "oops" is lost too. A coordinate that
// is inf or nan costs its own hair alone, and reading goes on, which is how one warning can count
// 2 such hairs. Messages number hairs from 1, so with two complete hairs the file ends in hair 3.
// A count of -3 is stored as -1, and the next number read is the following hair's count.
const MalformedCase malformed_cases[] = {
    {"an empty file", "", {}, "line 2 holds no hair count"},
    {"no line 2", "only a title", {}, "line 2 holds no hair count"},
    {"a word without a count", "x\nhairs\n1 0 0 0 0 0 1\n", {}, "line 2 holds no hair count"},
    {"a count that is no number", "x\nhairs many\n1 0 0 0 0 0 1\n", {},
     "line 2 holds no hair count"},
    {"a count below 1", "x\nhairs 0\n1 0 0 0 0 0 1\n", {}, ""},
    {"a negative count", "x\nhairs -4\n1 0 0 0 0 0 1\n", {}, ""},
    {"the count bounds the hairs read", "x\nhairs 1\n1 0 0 0 0 0 1\n1 0 0 0 0 0 1\n", {1}, ""},
    {"fewer hairs than counted", "x\nhairs 5\n1 0 0 0 0 0 1\n2 0 0 0 0 0 1 0 0 2\n", {1, 2},
     "ends early, in hair 3: 2 complete hairs kept"},
    {"a file ending inside a point", "x\nhairs 2\n1 0 0 0 0 0 1\n1 0 0 0 0 0", {1},
     "ends early, in hair 2: 1 complete hairs kept"},
    {"a bad token in a point", "x\nhairs 3\n1 0 0 0 0 0 1\n1 0 0 0 0 oops 1\n1 0 0 0 0 0 1\n",
     {1}, "\"oops\" in hair 2 is not a number: 1 complete hairs kept"},
    {"a bad segment count", "x\nhairs 2\n1 0 0 0 0 0 1\n1.5 0 0 0 0 0 1\n", {1},
     "\"1.5\" in hair 2 is not a number: 1 complete hairs kept"},
    {"more segments than a hair holds", "x\nhairs 2\n1 0 0 0 0 0 1\n32768 0 0 0\n", {1},
     "hair 2 has 32768 segments, more than the 32767 a hair can hold; 1 complete hairs kept"},
    {"a point that is not finite", "x\nhairs 3\n1 0 0 0 0 0 1\n1 0 0 0 inf 0 1\n1 0 0 0 0 nan 1\n",
     {1}, "2 hairs with a coordinate that is not finite are left out"},
    {"a negative segment count reads no point", "x\nhairs 2\n-3\n1 0 0 0 0 0 1\n", {-1, 1}, ""},
    {"a long first line", "", {1}, ""}, // text made below
};

TEST_F(FurFile, MalformedFilesKeepTheCompleteHairs) {
    for (const MalformedCase& c : malformed_cases) {
        SCOPED_TRACE(c.what);
        // Warnings are counted per row, so those of the row before must be gone first.
        reset_fake_host();
        std::string text = c.text;
        // The row is found by its description; if the two texts differ, the row runs as an empty
        // file and fails.
        if (std::string(c.what) == "a long first line")
            text = std::string(5000, 'w') + "\nhairs 1\n1 0 0 0 0 0 1\n";
        write_fur(text);
        FurInstance* instance = make_instance(7);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(segment_counts(instance), c.kept);
        for (int i = 0; i < instance->hair_count; ++i) {
            const FurHair& hair = instance->hairs[i];
            // The bound is inclusive because n segments have n + 1 points. At -1 the body never
            // runs, so points is not read for such a hair.
            for (int k = 0; k <= hair.segment_count; ++k)
                EXPECT_TRUE(std::isfinite(hair.points[k].x) && std::isfinite(hair.points[k].y) &&
                            std::isfinite(hair.points[k].z));
        }
        if (*c.message) {
            EXPECT_EQ(count_messages("mi_warning: "), 1);
            // A message starting with 'e' ("ends early") continues the sentence after the file
            // name; the others follow a colon. A new row's message has to fit this choice.
            EXPECT_EQ(count_messages("mi_warning: Fur file \"" + file_name + "\"" +
                                     (c.message[0] == 'e' ? " " : ": ") + c.message),
                      1)
                << testing::PrintToString(fake_host_messages());
        } else {
            EXPECT_EQ(count_messages("mi_warning: "), 0);
        }
        furVol_exit(&hit.state, nullptr);
    }
}

TEST_F(FurFile, AFileThatDoesNotOpenGivesNoHairsAndNoGrid) {
    FurInstance* instance = make_instance(7);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->hair_count, 0);
    EXPECT_EQ(instance->cells, nullptr);
    EXPECT_EQ(count_messages("mi_info: Cannot open fur file: " + file_name + "\n"), 1);
    // With no hairs the render call returns 1 and leaves the colour it was given.
    Color result = {0.25f, 0.5f, 0.75f, 1};
    hit.state.ray_type = RAY_TRANSPARENT;
    EXPECT_EQ(furVol(&result, &hit.state, &block), 1);
    EXPECT_EQ(result.g, 0.5f);
}

TEST_F(FurFile, NoNamedFileGivesAnInstanceWithoutHairsAndOneMessage) {
    // The cast gives both list elements one type; a plain nullptr beside "" would not compile.
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        reset_fake_host();
        block.fur_file = name;
        FurInstance* instance = make_instance(7);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->hair_count, 0);
        EXPECT_EQ(instance->cells, nullptr);
        EXPECT_EQ(count_messages("mi_warning: furVol: no fur file is named"), 1);
        EXPECT_EQ(count_messages("mi_info: Filename"), 0);
        furVol_exit(&hit.state, nullptr);
    }
}

// Memory that runs out while hairs are read leaves the instance empty, every block returned.
TEST_F(FurFile, MemoryRunningOutKeepsNothingHalfMade) {
    write_fur("x\nhairs 3\n1 0 0 0 0 0 1\n1 0 0 0 0 0 1\n1 0 0 0 0 0 1\n");
    static Tag lights[1] = {4};
    block.lights = {0, 1, lights};
    // Each round makes a different allocation fail. The result must be all or nothing: 0 hairs or
    // all 3, never 1 or 2.
    for (int failing = 2; failing < 15; ++failing) {
        SCOPED_TRACE(failing);
        reset_fake_host();
        fake_host.allocation_to_fail = failing;
        FurInstance* instance = make_instance(7);
        if (instance) {
            EXPECT_TRUE(instance->hair_count == 0 || instance->hair_count == 3);
            // Comparing the two conditions catches both a grid without hairs and hairs without a
            // grid.
            EXPECT_EQ(instance->hair_count == 0, instance->cells == nullptr);
        }
        // Exit runs even when no instance came back, and before the blocks are compared, since it
        // returns what the instance still holds.
        furVol_exit(&hit.state, nullptr);
        EXPECT_EQ(fake_host.blocks_allocated, fake_host.blocks_released);
    }
}

} // namespace
