// The newer generation's table: Panelmark's, Stuffbox's and Hairline's shaders after the base
// rows (the base library of this generation is declared in base_newer.json).
#include <gtest/gtest.h>

#include "base_rows.h"

#include "output_params.h"
#include "shape_textures.h"

const stand_in::Generation rows_generation = stand_in::Generation::newer;

// Panelmark
const DeclarationRow own_rows[] = {
    SHADER_ROW("panelmark.json", "CircleRect", CircleRectParams,
               NAMED_FIELD(placement) CIRCLE_RECT_FIELDS(FIELD_PLACE)),
    SHADER_ROW("panelmark.json", "CircleTria", CircleTriaParams,
               NAMED_FIELD(placement) CIRCLE_TRIA_FIELDS(FIELD_PLACE)),
    SHADER_ROW("panelmark.json", "MultiCircle", MultiCircleParams,
               NAMED_FIELD(placement) MULTI_CIRCLE_FIELDS(FIELD_PLACE)),
    SHADER_ROW("panelmark.json", "MultiRect", MultiRectParams,
               NAMED_FIELD(placement) MULTI_RECT_FIELDS(FIELD_PLACE)),
    SHADER_ROW("panelmark.json", "MultiTria", MultiTriaParams,
               NAMED_FIELD(placement) MULTI_TRIA_FIELDS(FIELD_PLACE)),
    SHADER_ROW("panelmark.json", "MultiFormat", MultiFormatParams,
               MULTI_FORMAT_FIELDS(FIELD_PLACE)),
    SHADER_ROW("panelmark.json", "ShowHide", ShowHideParams, SHOW_HIDE_FIELDS(FIELD_PLACE)),
    SHADER_ROW("panelmark.json", "Zpictopic", ZpictopicParams, ZPICTOPIC_FIELDS(FIELD_PLACE)),
};

const std::vector<DeclarationRow>& declaration_rows() {
    static const std::vector<DeclarationRow> rows = with_base_rows("base_newer.json", own_rows);
    return rows;
}

const std::vector<DefaultRow>& default_rows() {
    static const std::vector<DefaultRow> rows = with_base_defaults("base_newer.json", {});
    return rows;
}

// An array's element type does not change a newer block's layout, so it is checked by name.
TEST(Declarations, ShowHideLabelsAreIntegers) {
    const stand_in::Declarations declarations = stand_in::Declarations::load(
        stand_in::project_declarations_folder() / "panelmark.json", rows_generation);
    const stand_in::DeclaredField* labels = declarations.shader("ShowHide")->parameter("labels");
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels->type->element->name, "integer");
}
