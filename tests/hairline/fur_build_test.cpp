// The one-time build: the first render call builds, samples the skin under each root, measures
// the hairs, fits the box and fills the grid.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "fur_build.h"
#include "fur_fixture.h"

namespace {

// A render call that passes the prologue and so builds the instance of volume `key`.
void render_call(Hit& hit, FurVolParams& block, Tag key) {
    Color result = {0, 0, 0, 0};
    hit.state.volume_tag = key;
    hit.state.ray_type = RAY_TRANSPARENT;
    furVol(&result, &hit.state, &block);
}

class FurBuild : public FurTest {
  protected:
    // The fur of volume 7 made and built by a render call, the skin answering when given.
    FurInstance* build(SkinAnswer* skin = nullptr) {
        FurInstance* instance = make_instance(7);
        if (skin) skin->install();
        render_call(hit, block, 7);
        return instance;
    }
};

std::string hairs_along_x(int count) {
    std::ostringstream text;
    text << "generated\nhairs " << count << "\n";
    for (int i = 0; i < count; ++i)
        text << "1 " << i << " 0 0 " << i << " 1 0\n";
    return text.str();
}

TEST(FurRandom, TheSequenceFromTheBuildsSeed) {
    // seed 10: 10 ^ 123459876 = 123459886 = 966 x 127773 + 31168;
    // 16807 x 31168 - 2836 x 966 = 521101000, a float of 521100992; then likewise.
    const int draws[] = {521101000, 706194534, 2016899616, 2478217, 849203826};
    int seed = fur_build_seed;
    for (int draw : draws) {
        const float expected = static_cast<float>(draw) / 2147483648.0f;
        EXPECT_EQ(fur_random(&seed), expected);
        EXPECT_EQ(seed, draw ^ 123459876);
    }
}

TEST_F(FurBuild, TheFirstRenderCallBuildsOnce) {
    write_fur("x\nhairs 2\n2 0 0 0 0 0 1 0 0 3\n1 1 0 0 1 4 0\n");
    block.root_radius = 0.25f;
    block.tip_radius = 0.125f;
    FurInstance* instance = build();
    render_call(hit, block, 7);
    EXPECT_EQ(instance->needs_build, 0);
    EXPECT_EQ(count_messages("mi_info: Fur Subdivision...\n"), 1);
    EXPECT_EQ(count_messages("mi_info: Initialization Completed\n"), 1);
    EXPECT_EQ(instance->thread_records[0].mode, FUR_NORMAL);
    // Lengths: 1 + 2 = 3 with the joint at 1/3; 4.
    EXPECT_FLOAT_EQ(instance->hairs[0].length, 3);
    EXPECT_FLOAT_EQ(instance->hairs[0].length_params[1], 1.0f / 3);
    EXPECT_EQ(instance->hairs[0].length_params[0], 0);
    EXPECT_FLOAT_EQ(instance->hairs[1].length, 4);
    // The box from the points widened by the root radius 0.25, cells of a quarter of it:
    // y from -0.25 to 4.25, z from -0.25 to 3.25.
    EXPECT_EQ(instance->box_min[1], -0.25);
    EXPECT_EQ(instance->box_max[1], 4.25);
    EXPECT_EQ(instance->box_max[2], 3.25);
    EXPECT_EQ(instance->cell_size[1], 1.125);
    EXPECT_EQ(instance->half_cell[2], 0.4375);
    EXPECT_EQ(instance->resolution, 4);
    EXPECT_EQ(instance->last_cell, 3);
    // Cell (0, 0, 0) spans -0.25..0.125, -0.25..0.875, -0.25..0.625.
    EXPECT_FLOAT_EQ(instance->cells[0].center[0], -0.0625f);
    EXPECT_FLOAT_EQ(instance->cells[0].center[1], 0.3125f);
    EXPECT_FLOAT_EQ(instance->cells[0].center[2], 0.1875f);
}

// Points are taken from world space into internal space before anything is measured.
TEST_F(FurBuild, PointsAreTakenIntoInternalSpace) {
    fake_host.world_offset = {10, 0, 0};
    write_fur("x\nhairs 1\n1 10 0 0 10 0 2\n");
    FurInstance* instance = build();
    const double widening = block.root_radius;
    EXPECT_EQ(instance->hairs[0].points[1].x, 0);
    EXPECT_EQ(instance->box_max[0], widening);
    EXPECT_EQ(instance->box_max[2], 2 + widening);
}

// The box starts from the first kept point: fur far from the origin keeps its box.
TEST_F(FurBuild, TheBoxFitsFurFarFromTheOrigin) {
    write_fur("x\nhairs 2\n1 150000 0 0 150000 0 1\n1 250000 -200000 0 250000 -200000 1\n");
    block.root_radius = 0.5f;
    FurInstance* instance = build();
    EXPECT_EQ(instance->box_min[0], 149999.5);
    EXPECT_EQ(instance->box_max[0], 250000.5);
    EXPECT_EQ(instance->box_min[1], -200000.5);
    EXPECT_EQ(instance->box_max[1], 0.5);
}

// The box holds the hairs' surfaces: their points widened by the largest radius a kept hair is
// drawn with, so that a ray beside fur lying along a line still crosses it.
TEST_F(FurBuild, TheBoxIsWidenedByTheLargestRadius) {
    const struct {
        const char* what;
        float root, tip;
        int thickness_texture;
        float thickness;
        double widening;
    } cases[] = {
        {"the root radius", 0.25f, 0.125f, 0, 1, 0.25},
        {"a tip wider than the root", 0.125f, 0.375f, 0, 1, 0.375},
        {"radii times the skin's thickness 0.5", 0.25f, 0.125f, 1, 0.5f, 0.125},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_fur("x\nhairs 2\n1 0 0 0 1 0 0\n1 0 0 0 2 0 0\n");
        block.root_radius = c.root;
        block.tip_radius = c.tip;
        block.thickness_texture = c.thickness_texture;
        SkinAnswer skin;
        skin.slot = {c.thickness, c.thickness, c.thickness, 1};
        skin.slot_index = fur_slot_thickness;
        FurInstance* instance = build(&skin);
        // Along x from 0 to 2, flat in y and z.
        const double low[3] = {-c.widening, -c.widening, -c.widening};
        const double high[3] = {2 + c.widening, c.widening, c.widening};
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(instance->box_min[a], low[a]) << a;
            EXPECT_EQ(instance->box_max[a], high[a]) << a;
            EXPECT_EQ(instance->cell_size[a], (high[a] - low[a]) / 4) << a;
        }
        furVol_exit(&hit.state, nullptr);
    }
}

TEST_F(FurBuild, ProgressLinesEveryThousandKeptHairs) {
    write_fur(hairs_along_x(2500));
    build();
    std::vector<std::string> progress;
    for (const std::string& m : fake_host_messages())
        if (m.rfind("mi_info: progress", 0) == 0) progress.push_back(m);
    EXPECT_EQ(progress, (std::vector<std::string>{"mi_info: progress : 0\n",
                                                  "mi_info: progress : 40\n",
                                                  "mi_info: progress : 80\n"}));
}

// The sampling ray runs from the middle of the first segment through the root, carrying the code.
TEST_F(FurBuild, SamplingRaysStartMidFirstSegmentTowardTheRoot) {
    write_fur("x\nhairs 2\n2 0 0 0 0 0 2 0 0 3\n0 5 5 5\n");
    block.diffuse_from_skin = 1;
    block.density_texture = 2;
    SkinAnswer skin;
    FurInstance* instance = build(&skin);
    ASSERT_EQ(skin.states.size(), 1u); // the hair without a segment is not sampled
    const RenderState& s = skin.states[0];
    EXPECT_EQ(s.user_word, 1311100 + instance->id); // layers 0, 2, 0, 0, 0
    EXPECT_EQ(s.ray_type, RAY_REFLECT);
    EXPECT_EQ(s.point.z, 1);
    EXPECT_EQ(s.direction.z, -1);
    EXPECT_EQ(s.aux_flag, 0);
    EXPECT_EQ(s.hit_ref_a, 0);
    EXPECT_EQ(s.volume_tag, 7u);
}

// With the tint alone one sample serves: every base colour times the ambience it returned.
TEST_F(FurBuild, TheTintAloneSamplesOnce) {
    write_fur("x\nhairs 3\n1 0 0 0 0 0 1\n1 1 0 0 1 0 1\n1 2 0 0 2 0 1\n");
    block.tint_by_skin = 1;
    block.base_color = {0.5f, 0.5f, 1, 1};
    SkinAnswer skin;
    skin.ambience = {0.2f, 0.4f, 0.6f, 1};
    FurInstance* instance = build(&skin);
    EXPECT_EQ(skin.codes.size(), 1u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(instance->hairs[i].base_color.r, 0.1f);
        EXPECT_FLOAT_EQ(instance->hairs[i].base_color.g, 0.2f);
        EXPECT_FLOAT_EQ(instance->hairs[i].base_color.b, 0.6f);
    }
}

// A first hair without a segment cannot be sampled: the next one gives the tint.
TEST_F(FurBuild, TheTintComesFromTheFirstHairThatCanBeSampled) {
    write_fur("x\nhairs 3\n0 9 9 9\n1 1 0 0 1 0 1\n1 2 0 0 2 0 1\n");
    block.tint_by_skin = 1;
    block.base_color = {1, 1, 1, 1};
    SkinAnswer skin;
    skin.ambience = {0.5f, 0.25f, 1, 1};
    FurInstance* instance = build(&skin);
    ASSERT_EQ(skin.states.size(), 1u);
    EXPECT_EQ(skin.states[0].point.x, 1);
    EXPECT_FLOAT_EQ(instance->hairs[2].base_color.g, 0.25f);
}

// A sampling ray that reaches no skin leaves the defaults: texture values of 1.
TEST_F(FurBuild, ASampleThatHitsNoSkinKeepsTheDefaults) {
    write_fur("x\nhairs 1\n1 0 0 0 0 0 2\n");
    block.diffuse_texture = 2;
    block.length_texture = 1;
    block.tint_by_skin = 1;
    block.base_color = {1, 1, 1, 1};
    FurInstance* instance = build();
    EXPECT_EQ(instance->hairs[0].diffuse_color.r, 1);
    EXPECT_EQ(instance->hairs[0].diffuse_color.a, 1);
    EXPECT_FLOAT_EQ(instance->hairs[0].base_color.g, 0.3f);
    EXPECT_FLOAT_EQ(instance->hairs[0].length, 2);
}

// The length texture scales each hair about its root; the thickness and tip colour are kept.
TEST_F(FurBuild, TextureValuesScaleLengthAndThickness) {
    write_fur("x\nhairs 1\n2 1 1 1 1 1 2 1 1 3\n");
    block.length_texture = 1;
    block.length_from_alpha = 1;
    block.thickness_texture = 1;
    block.tip_color_texture = 1;
    SkinAnswer skin;
    skin.slot = {0.2f, 0.4f, 0.9f, 0.5f};
    skin.slot_index = fur_slot_length;
    FurInstance* instance = build(&skin);
    EXPECT_FLOAT_EQ(instance->hairs[0].points[2].z, 2); // 1 + (3 - 1) x 0.5
    EXPECT_FLOAT_EQ(instance->hairs[0].length, 1);
    EXPECT_FLOAT_EQ(instance->thickness_scale[0], 1); // its slot kept the default
    EXPECT_EQ(instance->tip_colors[0].g, 1);
}

TEST_F(FurBuild, ADensityOfZeroDropsEveryHair) {
    write_fur(hairs_along_x(20));
    block.density_texture = 1;
    SkinAnswer skin;
    skin.slot = {0, 0, 0, 0};
    skin.slot_index = fur_slot_density;
    FurInstance* instance = build(&skin);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(instance->keep[i], 0);
    for (int c = 0; c < instance->cell_count; ++c)
        EXPECT_EQ(instance->cells[c].entry_count, 0);
    EXPECT_GT(instance->box_min[0], instance->box_max[0]);
    EXPECT_EQ(count_messages("mi_info: progress"), 0);
}

// Density by chance: hair i is kept when the build's i-th draw from seed 10 lies below the value.
TEST_F(FurBuild, TheSameSeedKeepsTheSameHairs) {
    write_fur(hairs_along_x(5));
    block.density_texture = 1;
    block.density_from_alpha = 1;
    SkinAnswer skin;
    skin.slot = {1, 1, 1, 0.5f};
    skin.slot_index = fur_slot_density;
    FurInstance* instance = build(&skin);
    // Draws 0.243, 0.329, 0.939, 0.001, 0.395 (the generator's test above).
    const int kept[] = {1, 1, 0, 1, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(instance->keep[i], kept[i]) << i;
}

// Hairs without a segment take no part: not sampled, not measured, not in the box.
TEST_F(FurBuild, HairsWithoutSegmentsTakeNoPart) {
    write_fur("x\nhairs 3\n0 50 50 50\n1 0 0 0 0 0 1\n-2\n");
    block.diffuse_from_skin = 1;
    SkinAnswer skin;
    FurInstance* instance = build(&skin);
    EXPECT_EQ(skin.codes.size(), 1u);
    EXPECT_EQ(instance->box_max[0], double(block.root_radius));
    EXPECT_EQ(instance->hairs[0].length, 0);
}

// A segment along z is entered with its radius too, times the skin's thickness: cells that only
// its thickness reaches hold it. The cells of x = 2 begin at x = 2 (the box widened by the
// radius); the hair at x = 1.95 reaches them with radius 0.1, not with 0.1 x 0.4.
TEST_F(FurBuild, ASegmentAlongAnAxisIsEnteredWithItsThickness) {
    const struct {
        int thickness_texture;
        float thickness;
        bool reaches_next_cell;
    } cases[] = {{0, 1, true}, {1, 0.4f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.thickness);
        write_fur("x\nhairs 3\n1 0 0 0 0.01 0 0\n1 4 4 4 3.99 4 4\n1 1.95 1.5 0.2 1.95 1.5 3.8\n");
        block.root_radius = block.tip_radius = 0.1f;
        block.thickness_texture = c.thickness_texture;
        SkinAnswer skin;
        skin.slot = {c.thickness, c.thickness, c.thickness, 1};
        skin.slot_index = fur_slot_thickness;
        FurInstance* instance = build(&skin);
        auto holds_hair_2 = [&](int x, int y, int z) {
            const FurCell& cell = instance->cells[(x * 4 + y) * 4 + z];
            for (int k = 0; k < cell.entry_count; ++k)
                if (cell.hair_indices[k] == 2) return true;
            return false;
        };
        for (int z = 0; z < 4; ++z) {
            EXPECT_TRUE(holds_hair_2(1, 1, z)) << z;
            EXPECT_EQ(holds_hair_2(2, 1, z), c.reaches_next_cell) << z;
            EXPECT_FALSE(holds_hair_2(0, 1, z)) << z;
        }
        furVol_exit(&hit.state, nullptr);
    }
}

} // namespace
