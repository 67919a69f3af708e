// Puddles' declaration lays its block out exactly as the C struct, material head included.
#include <gtest/gtest.h>

#include <cstddef>

#include "KX_Puddles.h"
#include "declarations.h"

// Checks one field under a single spelling: the token is turned into the string that looks it up
// in the declared layout and also names the struct member for offsetof and sizeof, so the two
// sides cannot name different fields. The name is streamed into the message so a failure says
// which field it was. The do/while wrapper makes both checks one statement.
#define EXPECT_FIELD(layout, field)                                                                \
    do {                                                                                           \
        EXPECT_EQ(layout[#field].offset, offsetof(PuddlesParams, field)) << #field;                \
        EXPECT_EQ(layout[#field].size, sizeof(PuddlesParams::field)) << #field;                    \
    } while (0)

TEST(PuddlesDeclaration, MatchesTheParameterBlock) {
    const stand_in::DeclaredLayout layout = stand_in::declared_layout(
        stand_in::project_declarations_folder() / "skinworks.json", "Puddles",
        stand_in::Generation::older);
    // The total is compared as well because the field checks below only cover the members they
    // name; padding after the last one shows up only here.
    EXPECT_EQ(layout.block_size, sizeof(PuddlesParams));
    EXPECT_FIELD(layout, material);
    EXPECT_FIELD(layout, puddle_low);
    EXPECT_FIELD(layout, puddle_high);
    EXPECT_FIELD(layout, puddle_reflectivity);
    EXPECT_FIELD(layout, rim_reflectivity);
    EXPECT_FIELD(layout, puddle_shiny);
    EXPECT_FIELD(layout, rim_shiny);
    EXPECT_FIELD(layout, puddle_bump);
    EXPECT_FIELD(layout, rim_bump);
    EXPECT_FIELD(layout, noise_frequency);
    EXPECT_FIELD(layout, noise_persistence);
    EXPECT_FIELD(layout, noise_octaves);
    EXPECT_FIELD(layout, mask_layer);
    EXPECT_FIELD(layout, puddle_specular);
    EXPECT_FIELD(layout, rim_specular);
    EXPECT_FIELD(layout, mask_weight);
    EXPECT_FIELD(layout, unused_slot);
    EXPECT_FIELD(layout, texture_mask);
}
