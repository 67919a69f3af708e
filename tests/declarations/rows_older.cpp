// The older generation's table: Skinworks' shaders after the base rows.
#include "base_rows.h"

#include "KX_Ink.h"
#include "KX_MultiPatinae.h"
#include "KX_Puddles.h"
#include "KX_SplineRender.h"
#include "KX_TurboTxt.h"
#include "KX_Vol3Dtxt.h"
#include "KX_Wet.h"

// Selects the generation for every lookup the tests make, shared records included. It has to
// change together with the file names in the rows, because loading a file of the other generation
// throws.
const stand_in::Generation rows_generation = stand_in::Generation::older;

// Skinworks
const DeclarationRow own_rows[] = {
    SHADER_ROW("skinworks.json", "Puddles", PuddlesParams,
               NAMED_FIELD(material) PUDDLES_FIELDS(FIELD_PLACE)),
    SHADER_ROW("skinworks.json", "inkCamera", InkCameraParams,
               NAMED_FIELD(leading_slot_a) NAMED_FIELD(leading_slot_b)
                   INK_CAMERA_FIELDS(FIELD_PLACE)),
    SHADER_ROW("skinworks.json", "inkTexture", InkTextureParams,
               NAMED_FIELD(placement) NAMED_FIELD(hatch_count) NAMED_FIELD(hatch_u)
                   NAMED_FIELD(hatch_v) NAMED_FIELD(keep_lens_settings)),
    SHADER_ROW("skinworks.json", "MultiPatinae", MultiPatinaeParams,
               NAMED_FIELD(material) MULTI_PATINAE_FIELDS(FIELD_PLACE)),
    SHADER_ROW("skinworks.json", "TurboTxt", TurboTxtParams,
               NAMED_FIELD(placement) TURBO_TXT_FIELDS(FIELD_PLACE)),
    SHADER_ROW("skinworks.json", "Vol3DtxtMat", Vol3DtxtParams,
               NAMED_FIELD(material) VOL3DTXT_FIELDS(FIELD_PLACE) NAMED_FIELD(id)),
    SHADER_ROW("skinworks.json", "SplineRenderMat", SplineRenderParams,
               NAMED_FIELD(material) SPLINE_RENDER_FIELDS(FIELD_PLACE)),
    SHADER_ROW("skinworks.json", "Wet", WetParams,
               NAMED_FIELD(material) WET_FIELDS(FIELD_PLACE) NAMED_FIELD(film_slot)),
};

const std::vector<DeclarationRow>& declaration_rows() {
    // The base shaders are declared in the same file as this generation's own, so one name serves
    // both parts. The 21 base rows and 8 own rows make 29, copied once on the first call, which
    // must come after own_rows is initialised.
    static const std::vector<DeclarationRow> rows = with_base_rows("skinworks.json", own_rows);
    return rows;
}

const std::vector<DefaultRow>& default_rows() {
    // The empty list adds nothing, so the ten base defaults are the whole table.
    static const std::vector<DefaultRow> rows = with_base_defaults("skinworks.json", {});
    return rows;
}

const std::vector<KindRow>& kind_rows() {
    // Six rows follow the eleven base ones. SplineRenderVol is checked here for its kind only; the
    // layout row for that struct goes by the name SplineRenderMat.
    static const std::vector<KindRow> rows = with_base_kinds(
        "skinworks.json", {
                              {"skinworks.json", "Puddles", {"material", "shadow"}},
                              {"skinworks.json", "Vol3DtxtMat", {"material", "shadow"}},
                              {"skinworks.json", "SplineRenderVol", {"volume"}},
                              {"skinworks.json", "inkCamera", {"lens"}},
                              {"skinworks.json", "inkTexture", {"texture"}},
                              {"skinworks.json", "TurboTxt", {"texture"}},
                          });
    return rows;
}
