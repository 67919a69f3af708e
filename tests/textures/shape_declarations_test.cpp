// The shape textures' declarations lay their blocks out exactly as the C structs do, placement
// record included.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "declarations.h"
#include "KX_FractTxt.h"
#include "KX_InterTxt.h"
#include "KX_ProxyTxt.h"
#include "KX_PsychoTxt.h"
#include "KX_SportBalls.h"
#include "shape_textures.h"

namespace {

// Compares tables of name, offset and size, taken from the compiled parameter structs, with the
// layouts read from the declarations in panelmark.json. The first test walks a table of shaders
// and checks each block as a whole in the newer generation, where the placement record counts as
// one field. The second opens that record and checks its members in both generations. Both match
// fields by position, so the tables have to list them in declaration order.
struct Field {
    const char* name;
    size_t offset, size;
};
// One token gives the text, the offset and the size: FIELD(MultiCircleParams, count) becomes the
// string "count" with the offset and size of that member. The struct's members must therefore be
// spelled exactly as the declared parameters. No object is needed, since sizeof does not evaluate
// its operand.
#define FIELD(T, name)                                                                             \
    Field {                                                                                        \
#name, offsetof(T, name), sizeof(T::name)                                                  \
    }

// What one shader's declaration has to match: the name it is looked up by, sizeof its struct
// including any tail padding, and its members in order.
struct Block {
    const char* shader;
    size_t size;
    std::vector<Field> fields;
};

// Built on the first call and shared afterwards. A new parameter needs a row here as well as a
// struct member and a declaration. If it is in the struct but absent from both the row and the
// declaration, only the block size can show it, and not even that when the member fits into
// existing padding.
const std::vector<Block>& blocks() {
    static const std::vector<Block> all = {
        {"CircleRect",
         sizeof(CircleRectParams),
         {FIELD(CircleRectParams, placement), FIELD(CircleRectParams, color),
          FIELD(CircleRectParams, circle_size), FIELD(CircleRectParams, softness),
          FIELD(CircleRectParams, angle), FIELD(CircleRectParams, use_difference),
          FIELD(CircleRectParams, use_product), FIELD(CircleRectParams, use_sum),
          FIELD(CircleRectParams, square_size)}},
        {"CircleTria",
         sizeof(CircleTriaParams),
         {FIELD(CircleTriaParams, placement), FIELD(CircleTriaParams, color),
          FIELD(CircleTriaParams, circle_size), FIELD(CircleTriaParams, softness),
          FIELD(CircleTriaParams, angle), FIELD(CircleTriaParams, use_difference),
          FIELD(CircleTriaParams, use_product), FIELD(CircleTriaParams, use_sum),
          FIELD(CircleTriaParams, triangle_size)}},
        {"MultiCircle",
         sizeof(MultiCircleParams),
         {FIELD(MultiCircleParams, placement), FIELD(MultiCircleParams, color),
          FIELD(MultiCircleParams, u_radius), FIELD(MultiCircleParams, v_radius),
          FIELD(MultiCircleParams, angle_step), FIELD(MultiCircleParams, softness),
          FIELD(MultiCircleParams, count)}},
        {"MultiRect",
         sizeof(MultiRectParams),
         {FIELD(MultiRectParams, placement), FIELD(MultiRectParams, color),
          FIELD(MultiRectParams, u_half_width), FIELD(MultiRectParams, u_inner),
          FIELD(MultiRectParams, v_inner), FIELD(MultiRectParams, v_half_width),
          FIELD(MultiRectParams, angle_step), FIELD(MultiRectParams, softness),
          FIELD(MultiRectParams, count)}},
        {"MultiTria",
         sizeof(MultiTriaParams),
         {FIELD(MultiTriaParams, placement), FIELD(MultiTriaParams, color),
          FIELD(MultiTriaParams, apex_depth), FIELD(MultiTriaParams, top_edge),
          FIELD(MultiTriaParams, slant), FIELD(MultiTriaParams, softness),
          FIELD(MultiTriaParams, angle_step), FIELD(MultiTriaParams, count)}},
        {"FractTxt",
         sizeof(FractTxtParams),
         {FIELD(FractTxtParams, placement), FIELD(FractTxtParams, hue_scale), FIELD(FractTxtParams, threshold), FIELD(FractTxtParams, u_offset), FIELD(FractTxtParams, v_offset), FIELD(FractTxtParams, zoom), FIELD(FractTxtParams, julia), FIELD(FractTxtParams, newton3), FIELD(FractTxtParams, newton4), FIELD(FractTxtParams, mandelbrot)}},
        {"InterTxt",
         sizeof(InterTxtParams),
         {FIELD(InterTxtParams, placement), FIELD(InterTxtParams, color_a), FIELD(InterTxtParams, color_b), FIELD(InterTxtParams, blob_radius), FIELD(InterTxtParams, cell_size), FIELD(InterTxtParams, contrast), FIELD(InterTxtParams, balance), FIELD(InterTxtParams, frequency), FIELD(InterTxtParams, periodic), FIELD(InterTxtParams, u_offset), FIELD(InterTxtParams, v_offset), FIELD(InterTxtParams, warp_u_offset), FIELD(InterTxtParams, warp_v_offset), FIELD(InterTxtParams, noise_z)}},
        {"ProxyTxt",
         sizeof(ProxyTxtParams),
         {FIELD(ProxyTxtParams, placement), FIELD(ProxyTxtParams, image_texture), FIELD(ProxyTxtParams, new_u_min), FIELD(ProxyTxtParams, new_v_min), FIELD(ProxyTxtParams, new_u_max), FIELD(ProxyTxtParams, new_v_max), FIELD(ProxyTxtParams, old_u_min), FIELD(ProxyTxtParams, old_v_min), FIELD(ProxyTxtParams, old_u_max), FIELD(ProxyTxtParams, old_v_max)}},
        {"PsychoTxt",
         sizeof(PsychoTxtParams),
         {FIELD(PsychoTxtParams, placement), FIELD(PsychoTxtParams, color), FIELD(PsychoTxtParams, smoothness), FIELD(PsychoTxtParams, v_layer), FIELD(PsychoTxtParams, object_space), FIELD(PsychoTxtParams, world_space), FIELD(PsychoTxtParams, raster_space), FIELD(PsychoTxtParams, texture_space), FIELD(PsychoTxtParams, cycle_hue), FIELD(PsychoTxtParams, cycle_saturation), FIELD(PsychoTxtParams, cycle_value)}},
        {"KX_SportBalls",
         sizeof(SportBallsParams),
         {FIELD(SportBallsParams, placement), FIELD(SportBallsParams, pattern_texture), FIELD(SportBallsParams, wave_seam), FIELD(SportBallsParams, grid_seam), FIELD(SportBallsParams, dimples), FIELD(SportBallsParams, panels), FIELD(SportBallsParams, seam_width), FIELD(SportBallsParams, stitch_count)}},
    };
    return all;
}

// Worked out during static initialisation, before any test runs; both tests read the same file.
const std::filesystem::path panelmark_declarations =
    stand_in::project_declarations_folder() / "panelmark.json";

// Names, offsets and sizes are compared separately because each catches what the others let
// through: two neighbouring members of equal size that trade places leave the block size and the
// list of offsets as they were, and only the names differ.
TEST(ShapeDeclarations, MatchTheParameterStructs) {
    for (const Block& block : blocks()) {
        // Adds the shader's name to each failure in this round, which the size and count checks
        // would not tell by themselves.
        SCOPED_TRACE(block.shader);
        const stand_in::DeclaredLayout layout = stand_in::declared_layout(
            panelmark_declarations, block.shader, stand_in::Generation::newer);
        EXPECT_EQ(layout.block_size, block.size);
        // Fatal, because the loop below indexes both lists with one counter. For MultiCircle both
        // must hold 7 entries before i runs from 0 to 6. A mismatch ends the whole test, so the
        // shaders after this one go unchecked.
        ASSERT_EQ(layout.parameters.size(), block.fields.size());
        for (size_t i = 0; i < block.fields.size(); ++i) {
            EXPECT_EQ(layout.parameters[i].name, block.fields[i].name);
            // The member's name is added to the message since offsets and sizes alone are bare
            // numbers. When one member has the wrong size, those behind it usually fail on offset
            // too, so the first failure is the one to look at.
            EXPECT_EQ(layout.parameters[i].offset, block.fields[i].offset) << block.fields[i].name;
            EXPECT_EQ(layout.parameters[i].size, block.fields[i].size) << block.fields[i].name;
        }
    }
}

// The other test sees the placement only as one field with an offset and a total size, so members
// swapped inside it would pass there. Here its 14 members are checked one by one.
TEST(ShapeDeclarations, LayThePlacementRecordOutAsTexturePlacement) {
    const Field fields[] = {
        FIELD(TexturePlacement, texture),     FIELD(TexturePlacement, u_repeat),
        FIELD(TexturePlacement, v_repeat),    FIELD(TexturePlacement, u_alternate),
        FIELD(TexturePlacement, v_alternate), FIELD(TexturePlacement, swap_uv),
        FIELD(TexturePlacement, u_min),       FIELD(TexturePlacement, u_max),
        FIELD(TexturePlacement, v_min),       FIELD(TexturePlacement, v_max),
        FIELD(TexturePlacement, transform),   FIELD(TexturePlacement, u_wrap),
        FIELD(TexturePlacement, v_wrap),      FIELD(TexturePlacement, mode),
    };
    // Both generations are held to the same compiled struct, so the record has to be laid out
    // alike in the two. A fatal failure in the newer one, which comes first, keeps the older one
    // from being tried.
    for (stand_in::Generation generation :
         {stand_in::Generation::newer, stand_in::Generation::older}) {
        const stand_in::Declarations declarations = stand_in::Declarations::load(
            panelmark_declarations, generation, {stand_in::project_declarations_folder()});
        // One shader's placement is opened for each generation; the members of the other shaders'
        // placement records are not looked at here.
        const stand_in::ShaderDeclaration* shader = declarations.shader("CircleRect");
        ASSERT_NE(shader, nullptr);
        const stand_in::DeclaredField* placement = shader->parameter("placement");
        // Checked before the pointer is followed on the next line, as the shader was above.
        ASSERT_NE(placement, nullptr);
        // A reference reached through pointers that declarations gave out, so declarations is kept
        // in scope for the whole round.
        const stand_in::DeclaredType& record = *placement->type;
        EXPECT_EQ(record.size, sizeof(TexturePlacement));
        // Guards the shared index below, just as the count check does for whole blocks.
        ASSERT_EQ(record.fields.size(), std::size(fields));
        for (size_t i = 0; i < std::size(fields); ++i) {
            EXPECT_EQ(record.fields[i].name, fields[i].name);
            EXPECT_EQ(record.fields[i].offset, fields[i].offset) << fields[i].name;
            // Inside a record the size is read from the field's type, whereas a block's parameters
            // carry their size directly.
            EXPECT_EQ(record.fields[i].type->size, fields[i].size) << fields[i].name;
        }
    }
}

} // namespace
