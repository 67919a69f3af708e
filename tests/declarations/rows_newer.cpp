// The newer generation's table: Panelmark's, Stuffbox's and Hairline's shaders after the base
// rows (the base library of this generation is declared in base_newer.json).
#include <gtest/gtest.h>

#include "base_rows.h"

#include "KX_Anisotropic.h"
#include "KX_BackFace.h"
#include "KX_ChooseLight.h"
#include "KX_DriveRefraction.h"
#include "KX_FractTxt.h"
#include "KX_FurVol.h"
#include "KX_InterTxt.h"
#include "KX_NewLambert.h"
#include "KX_ProxyTxt.h"
#include "KX_PsychoTxt.h"
#include "KX_ReflectionMultiPass.h"
#include "KX_SetaMat.h"
#include "KX_SportBalls.h"
#include "KX_ThinFilm.h"
#include "KX_TirolMat.h"
#include "KX_VolWire.h"
#include "KX_Wire.h"
#include "output_params.h"
#include "shape_textures.h"

// The extern declaration in declaration_table.h gives this const external linkage; without it the
// name would be local to this file and the tests could not link to it. The older table defines the
// same name, so a program links exactly one of the two. The value must agree with the files named
// below, since a file that declares the other generation is refused.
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
    SHADER_ROW("panelmark.json", "FractTxt", FractTxtParams,
               NAMED_FIELD(placement) FRACT_TXT_FIELDS(FIELD_PLACE)),
    SHADER_ROW("panelmark.json", "InterTxt", InterTxtParams,
               NAMED_FIELD(placement) INTER_TXT_FIELDS(FIELD_PLACE)),
    SHADER_ROW("panelmark.json", "ProxyTxt", ProxyTxtParams,
               NAMED_FIELD(placement) PROXY_TXT_FIELDS(FIELD_PLACE)),
    SHADER_ROW("panelmark.json", "PsychoTxt", PsychoTxtParams,
               NAMED_FIELD(placement) PSYCHO_TXT_FIELDS(FIELD_PLACE)),
    SHADER_ROW("panelmark.json", "KX_SportBalls", SportBallsParams,
               NAMED_FIELD(placement) SPORT_BALLS_FIELDS(FIELD_PLACE)),
    SHADER_ROW("panelmark.json", "MultiFormat", MultiFormatParams,
               MULTI_FORMAT_FIELDS(FIELD_PLACE)),
    SHADER_ROW("panelmark.json", "ShowHide", ShowHideParams, SHOW_HIDE_FIELDS(FIELD_PLACE)),
    SHADER_ROW("panelmark.json", "Zpictopic", ZpictopicParams, ZPICTOPIC_FIELDS(FIELD_PLACE)),
    // Stuffbox
    SHADER_ROW("stuffbox.json", "Anisotropic", AnisotropicParams,
               NAMED_FIELD(material) ANISOTROPIC_FIELDS(FIELD_PLACE)),
    SHADER_ROW("stuffbox.json", "ThinFilm", ThinFilmParams,
               NAMED_FIELD(material) THIN_FILM_FIELDS(FIELD_PLACE)),
    SHADER_ROW("stuffbox.json", "ChooseLight", ChooseLightParams,
               NAMED_FIELD(material) CHOOSE_LIGHT_FIELDS(FIELD_PLACE)),
    SHADER_ROW("stuffbox.json", "NewLambert", NewLambertParams,
               NAMED_FIELD(material) NEW_LAMBERT_FIELDS(FIELD_PLACE)),
    SHADER_ROW("stuffbox.json", "RefMat", RefMatParams,
               NAMED_FIELD(material) REF_MAT_FIELDS(FIELD_PLACE)),
    SHADER_ROW("stuffbox.json", "driveRefraction", DriveRefractionParams,
               NAMED_FIELD(material) DRIVE_REFRACTION_FIELDS(FIELD_PLACE)),
    SHADER_ROW("stuffbox.json", "SetaMat", SetaMatParams,
               NAMED_FIELD(material) SETA_MAT_FIELDS(FIELD_PLACE)),
    SHADER_ROW("stuffbox.json", "TirolMat", TirolMatParams,
               NAMED_FIELD(material) TIROL_MAT_FIELDS(FIELD_PLACE)),
    SHADER_ROW("stuffbox.json", "TwoSides", TwoSidesParams,
               NAMED_FIELD(material) TWO_SIDES_FIELDS(FIELD_PLACE)),
    SHADER_ROW("stuffbox.json", "KX_Wire", WireParams,
               NAMED_FIELD(material) WIRE_FIELDS(FIELD_PLACE)),
    SHADER_ROW("stuffbox.json", "VolWireMat", VolWireParams,
               NAMED_FIELD(material) VOL_WIRE_FIELDS(FIELD_PLACE)),
    // Hairline
    SHADER_ROW("hairline.json", "furVol", FurVolParams, FUR_VOL_FIELDS(FIELD_PLACE)),
    SHADER_ROW("hairline.json", "furSkin", MaterialParams, MATERIAL_PARAMS_FIELDS(FIELD_PLACE)),
    SHADER_ROW("hairline.json", "furMat", MaterialParams, MATERIAL_PARAMS_FIELDS(FIELD_PLACE)),
};

// The returned reference stays valid until the program ends, so callers may keep pointers into the
// rows.
const std::vector<DeclarationRow>& declaration_rows() {
    // Built on the first call, by copying own_rows after the 21 base rows: 27 own rows make 48.
    // own_rows is filled during static initialisation, so the first call has to come after that,
    // as it does from a running test; an earlier one would store the copy for good with its own
    // rows not yet filled in.
    static const std::vector<DeclarationRow> rows = with_base_rows("base_newer.json", own_rows);
    return rows;
}

// Only the parameters listed are checked; a default with no row here can change without failing
// the test.
const std::vector<DefaultRow>& default_rows() {
    // Parameters are looked up by name, so these rows may stand in any order, unlike the fields of
    // a layout row. For the TwoSides row the test reads stuffbox.json, finds back_ior in that
    // shader's layout and compares its default with 1. With the three cell spacings at 1, a
    // lattice unit of VolWire equals an object unit, because object space is divided by them.
    static const std::vector<DefaultRow> rows = with_base_defaults(
        "base_newer.json", {
                               {"panelmark.json", "FractTxt", "zoom", 1},
                               {"panelmark.json", "FractTxt", "threshold", 4},
                               {"panelmark.json", "InterTxt", "color_b", {1, 1, 1, 1}},
                               {"panelmark.json", "PsychoTxt", "smoothness", 1},
                               {"stuffbox.json", "Anisotropic", "gain", 1},
                               {"stuffbox.json", "ThinFilm", "film_strength", 1},
                               {"stuffbox.json", "ChooseLight", "ambient_tint", {1, 1, 1, 1}},
                               {"stuffbox.json", "NewLambert", "diffuse_scale", 1},
                               {"stuffbox.json", "RefMat", "refraction_weight", 1},
                               {"stuffbox.json", "RefMat", "reflection_weight", 1},
                               {"stuffbox.json", "TwoSides", "back_ior", 1},
                               {"stuffbox.json", "KX_Wire", "wire_amount", 1},
                               {"stuffbox.json", "KX_Wire", "surface_amount", 1},
                               {"stuffbox.json", "KX_Wire", "line_spacing", 1},
                               {"stuffbox.json", "VolWireMat", "cell_x", 1},
                               {"stuffbox.json", "VolWireMat", "cell_y", 1},
                               {"stuffbox.json", "VolWireMat", "cell_z", 1},
                           });
    return rows;
}

// Kinds are checked apart from layouts, so a shader can have a row here and none in own_rows, as
// VolWireVol does.
const std::vector<KindRow>& kind_rows() {
    // A shader that fills two slots needs both in its row: {"material"} alone would fail for
    // TwoSides, whose row expects material and shadow.
    static const std::vector<KindRow> rows = with_base_kinds(
        "base_newer.json", {
                               {"panelmark.json", "KX_SportBalls", {"texture"}},
                               {"panelmark.json", "MultiFormat", {"output"}},
                               {"stuffbox.json", "ThinFilm", {"material"}},
                               {"stuffbox.json", "TwoSides", {"material", "shadow"}},
                               {"stuffbox.json", "VolWireVol", {"volume"}},
                               {"hairline.json", "furVol", {"volume"}},
                               {"hairline.json", "furSkin", {"material", "shadow"}},
                           });
    return rows;
}

// An array's element type does not change a newer block's layout, so it is checked by name.
TEST(Declarations, ShowHideLabelsAreIntegers) {
    // Loads the file directly, because a table row holds just name, offset and size and has no
    // place for an element type. The object is kept in a local for the whole test, as the field
    // pointer below is obtained through it.
    const stand_in::Declarations declarations = stand_in::Declarations::load(
        stand_in::project_declarations_folder() / "panelmark.json", rows_generation);
    const stand_in::DeclaredField* labels = declarations.shader("ShowHide")->parameter("labels");
    // ASSERT leaves the test here when the parameter is not found; EXPECT would carry on and
    // dereference the null pointer in the next check.
    ASSERT_NE(labels, nullptr);
    // The name is read from the element, since the type of labels itself is the array.
    EXPECT_EQ(labels->type->element->name, "integer");
}

// ChooseLight's instance init stores its flag array's address in a slot the scene leaves null.
TEST(Declarations, ChooseLightFlagsSlotHoldsAnAddress) {
    // The layout row for ChooseLight compares the slot's offset and size, which another type of
    // the same size and alignment would also satisfy. The type's name tells them apart, so it is
    // checked here.
    const stand_in::Declarations declarations = stand_in::Declarations::load(
        stand_in::project_declarations_folder() / "stuffbox.json", rows_generation);
    const stand_in::DeclaredField* flags =
        declarations.shader("ChooseLight")->parameter("light_flags");
    // Ends the test on a missing parameter, before its type is read.
    ASSERT_NE(flags, nullptr);
    // Instance init writes an address into this slot, so the declared type has to be one that can
    // hold a pointer.
    EXPECT_EQ(flags->type->name, "pointer");
}
