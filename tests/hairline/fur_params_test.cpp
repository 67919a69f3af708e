// furVol's parameter copy: every field copied, the clamps applied, the block left alone.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fake_host.h"
#include "fur_records.h"

namespace {

// This value equals nothing, itself included, so the tests can only recognise it through
// std::isnan.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// One row sets one float field, reached through a pointer to member, so a single loop can test
// many fields. The name is there for the failure message, because a pointer to member doesn't
// print as a field name.
struct FloatClamp {
    float FurVolParams::*field;
    const char* name;
    float given, expected;
};

// Lower bounds are tested first, so a value that is not a number takes the lower bound.
const FloatClamp float_clamps[] = {
    {&FurVolParams::root_radius, "root_radius", -0.5f, 0},
    {&FurVolParams::root_radius, "root_radius", 2.5f, 2.5f},
    {&FurVolParams::root_radius, "root_radius", nan, 0},
    {&FurVolParams::shadow_density, "shadow_density", 1.2f, 1},
    {&FurVolParams::shadow_density, "shadow_density", -1, 0},
    {&FurVolParams::shadow_density, "shadow_density", nan, 0},
    {&FurVolParams::root_transparency, "root_transparency", 0.25f, 0.25f},
    {&FurVolParams::root_transparency, "root_transparency", 3, 1},
    {&FurVolParams::backlight, "backlight", 1.5f, 1},
    {&FurVolParams::backlight, "backlight", -0.1f, 0},
    {&FurVolParams::tip_transparency, "tip_transparency", 7, 1},
    {&FurVolParams::tip_radius, "tip_radius", -3, 0},
    {&FurVolParams::coverage_threshold, "coverage_threshold", -1, 0},
    {&FurVolParams::coverage_threshold, "coverage_threshold", 4, 4},
    {&FurVolParams::specular_exponent, "specular_exponent", 0.5f, 1},
    {&FurVolParams::specular_exponent, "specular_exponent", nan, 1},
    {&FurVolParams::specular_exponent, "specular_exponent", 20, 20},
    {&FurVolParams::profile_exponent, "profile_exponent", -2, 0},
    {&FurVolParams::gradient_exponent, "gradient_exponent", -2, 0},
    {&FurVolParams::diffuse_falloff, "diffuse_falloff", -2, -2},
    {&FurVolParams::diffuse_falloff, "diffuse_falloff", 7, 7},
};

// The same row for int fields. They need a table of their own because the type of a pointer to
// member includes the field's type.
struct IntClamp {
    int FurVolParams::*field;
    const char* name;
    int given, expected;
};

// Resolution is held to 2..100, so 1 and -7 both give 2 and 150 gives 100, while 37 passes. The
// texture numbers have a floor of 0, and 40 shows that the length texture isn't cut at a small
// count. The last three rows are negative on purpose: those fields are copied without a floor.
const IntClamp int_clamps[] = {
    {&FurVolParams::grid_resolution, "grid_resolution", 1, 2},
    {&FurVolParams::grid_resolution, "grid_resolution", 150, 100},
    {&FurVolParams::grid_resolution, "grid_resolution", -7, 2},
    {&FurVolParams::grid_resolution, "grid_resolution", 37, 37},
    {&FurVolParams::length_texture, "length_texture", -1, 0},
    {&FurVolParams::length_texture, "length_texture", 40, 40},
    {&FurVolParams::density_texture, "density_texture", -5, 0},
    {&FurVolParams::thickness_texture, "thickness_texture", -5, 0},
    {&FurVolParams::diffuse_texture, "diffuse_texture", -5, 0},
    {&FurVolParams::tip_color_texture, "tip_color_texture", -5, 0},
    {&FurVolParams::frame, "frame", -5, -5},
    {&FurVolParams::reserved, "reserved", -9, -9},
    {&FurVolParams::unlit, "unlit", -1, -1},
};

// Each row is checked on both sides: the copy must hold the clamped value and the source block the
// given one. A clamp applied in place would pass the first check and fail the second.
TEST(FurParams, FloatsAreClamped) {
    for (const FloatClamp& c : float_clamps) {
        // A block zeroed afresh for each row keeps one row's value from reaching the next.
        FurVolParams block{};
        block.*c.field = c.given;
        FurVolParams copy;
        copy_fur_vol_params(nullptr, &block, &copy);
        // Exact comparison is enough, since a clamp hands back either a bound or the given value
        // without arithmetic: 2.5 stays 2.5 and 1.2 becomes exactly 1. Rows given a non-number
        // expect their lower bound.
        EXPECT_EQ(copy.*c.field, c.expected) << c.name << " " << c.given;
        // EXPECT_EQ would fail for a non-number even in an untouched block, so those rows ask only
        // whether the field is still one.
        if (std::isnan(c.given))
            EXPECT_TRUE(std::isnan(block.*c.field)) << c.name << ": the block is changed";
        else
            EXPECT_EQ(block.*c.field, c.given) << c.name << ": the block is changed";
    }
}

TEST(FurParams, IntegersAreClamped) {
    for (const IntClamp& c : int_clamps) {
        FurVolParams block{};
        block.*c.field = c.given;
        FurVolParams copy;
        copy_fur_vol_params(nullptr, &block, &copy);
        EXPECT_EQ(copy.*c.field, c.expected) << c.name << " " << c.given;
        EXPECT_EQ(block.*c.field, c.given) << c.name << ": the block is changed";
    }
}

// Every other field arrives as it stands; the lights' storage comes back, not in the copy.
TEST(FurParams, CopyKeepsTheRestAndHandsBackTheLights) {
    // Start 1 and count 3 select 12, 13 and 14. The leading 11 lies outside the range and would
    // expose a start that was dropped.
    Tag lights[4] = {11, 12, 13, 14};
    FurVolParams block{};
    block.lights = {1, 3, lights};
    block.fur_file = "fur/hair.1.kxh";
    block.base_color = {0.1f, 0.2f, 0.3f, 0.4f};
    block.diffuse_color = {0.5f, 0.6f, 0.7f, 0.8f};
    block.specular_color = {1, 2, 3, 4};
    block.tint_by_skin = 1;
    block.use_frame = 1;
    block.frame = 7;
    // Both this and the exponent 8 lie inside their clamps, so they have to come through
    // unchanged.
    block.grid_resolution = 10;
    block.specular_exponent = 8;
    FurVolParams copy;
    Tag* storage = copy_fur_vol_params(nullptr, &block, &copy);
    // Pointer equality: the caller gets the block's own array, not a duplicate. Here it lives on
    // the stack, so there is nothing to free.
    EXPECT_EQ(storage, lights);
    EXPECT_EQ(copy.lights.storage, nullptr);
    EXPECT_EQ(copy.lights.start, 1);
    EXPECT_EQ(copy.lights.count, 3);
    // Start and count still index the returned storage: 1 + 2 = 3, the last of the four tags.
    EXPECT_EQ(storage[copy.lights.start + 2], 14u);
    EXPECT_STREQ(copy.fur_file, "fur/hair.1.kxh");
    EXPECT_EQ(copy.base_color.g, 0.2f);
    EXPECT_EQ(copy.diffuse_color.a, 0.8f);
    EXPECT_EQ(copy.specular_color.b, 3);
    EXPECT_EQ(copy.tint_by_skin, 1);
    EXPECT_EQ(copy.frame, 7);
    EXPECT_EQ(copy.use_frame, 1);
    EXPECT_EQ(copy.grid_resolution, 10);
}

} // namespace
