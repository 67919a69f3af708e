// The declarations of inkCamera and inkTexture lay their blocks out exactly as the C structs,
// the camera's two leading slots and its unread slot included.
#include <gtest/gtest.h>

#include <cstddef>

#include "KX_Ink.h"
#include "declarations.h"

namespace {

// Both tests read skinworks.json through here, laid out by the rules of the older generation, so
// the C structs they are compared with have to be of that generation too.
stand_in::DeclaredLayout skinworks_layout(const char* shader) {
    return stand_in::declared_layout(stand_in::project_declarations_folder() / "skinworks.json",
                                     shader, stand_in::Generation::older);
}

// The field name is turned into a string for the look-up and used as the member for offsetof, so
// the declaration and the struct must spell it alike. The do/while makes the two checks one
// statement.
#define EXPECT_FIELD(layout, T, field)                                                             \
    do {                                                                                           \
        EXPECT_EQ(layout[#field].offset, offsetof(T, field)) << #field;                           \
        EXPECT_EQ(layout[#field].size, sizeof(T::field)) << #field;                               \
    } while (0)

TEST(InkDeclarations, CameraMatchesItsBlock) {
    const stand_in::DeclaredLayout layout = skinworks_layout("inkCamera");
    // The block size catches what the field checks can't see, such as an extra field or padding at
    // the end.
    EXPECT_EQ(layout.block_size, sizeof(InkCameraParams));
    EXPECT_FIELD(layout, InkCameraParams, leading_slot_a);
    EXPECT_FIELD(layout, InkCameraParams, leading_slot_b);
// The field list hands over four arguments per field and the check needs just the name. A field
// added to INK_CAMERA_FIELDS is thus checked without a change here.
#define EXPECT_CAMERA_FIELD(block_type, copy_type, name, clamp)                                    \
    EXPECT_FIELD(layout, InkCameraParams, name);
    INK_CAMERA_FIELDS(EXPECT_CAMERA_FIELD)
#undef EXPECT_CAMERA_FIELD
}

TEST(InkDeclarations, ProbeMatchesItsBlock) {
    const stand_in::DeclaredLayout layout = skinworks_layout("inkTexture");
    EXPECT_EQ(layout.block_size, sizeof(InkTextureParams));
    EXPECT_FIELD(layout, InkTextureParams, placement);
    EXPECT_FIELD(layout, InkTextureParams, hatch_count);
    EXPECT_FIELD(layout, InkTextureParams, hatch_u);
    EXPECT_FIELD(layout, InkTextureParams, hatch_v);
    EXPECT_FIELD(layout, InkTextureParams, keep_lens_settings);
}

} // namespace
