// Rows both generations' tables hold: the shared records and the base library's shaders, whose
// declarations stand in skinworks.json (older) and base_newer.json (newer). Included by each
// generation's table, against that generation's records.
#pragma once

#include <initializer_list>

#include "color_shaders.h"
#include "declaration_table.h"
#include "depth_of_field.h"
#include "displacement.h"
#include "environment.h"
#include "fog.h"

// The base rows of the given file, then the generation's own.
template <size_t N>
std::vector<DeclarationRow> with_base_rows(const char* file, const DeclarationRow (&own)[N]) {
    // The layout test compares fields by position and count, so each field list must be complete
    // and run in the order of the declared parameters. RECORD_ROW leaves the file null, which
    // makes the test look the name up among the shared records. Offsets and sizes are taken from
    // the structs the including file sees, so the same row text yields each generation's own
    // numbers.
    std::vector<DeclarationRow> rows = {
        RECORD_ROW("material", MaterialParams, MATERIAL_PARAMS_FIELDS),
        RECORD_ROW("texture_layer", TextureLayer, TEXTURE_LAYER_FIELDS),
        RECORD_ROW("light_params", LightParams, LIGHT_PARAMS_FIELDS),
        RECORD_ROW("placement", TexturePlacement, TEXTURE_PLACEMENT_FIELDS),
        SHADER_ROW(file, "soft_color", TexturePlacement, TEXTURE_PLACEMENT_FIELDS(FIELD_PLACE)),
        SHADER_ROW(file, "soft_vertex_color_alpha2", SoftVertexColorAlpha2Params,
                   NAMED_FIELD(alpha_space)),
        RECORD_ROW("displace_layer", DisplaceLayer, DISPLACE_LAYER_FIELDS),
        RECORD_ROW("env_layer", EnvLayer, ENV_LAYER_FIELDS),
        SHADER_ROW(file, "soft_displace", DisplaceParams, DISPLACE_PARAMS_FIELDS(FIELD_PLACE)),
        SHADER_ROW(file, "soft_staticblur", StaticBlurParams,
                   STATIC_BLUR_PARAMS_FIELDS(FIELD_PLACE)),
        SHADER_ROW(file, "soft_env_sphere", EnvSphereParams,
                   ENV_SPHERE_PARAMS_FIELDS(FIELD_PLACE)),
        SHADER_ROW(file, "soft_fog", FogParams, FOG_PARAMS_FIELDS(FIELD_PLACE)),
        SHADER_ROW(file, "soft_layered_fog", LayeredFogParams,
                   LAYERED_FOG_PARAMS_FIELDS(FIELD_PLACE)),
    };
    // These three names share one struct, so a field changed in MaterialParams must change in
    // three declarations. A row stores only the name pointer, which stays valid after the loop
    // because it points to a string literal.
    for (const char* material : {"soft_material", "soft_material_photon", "soft_shadow"})
        rows.push_back(
            SHADER_ROW(file, material, MaterialParams, MATERIAL_PARAMS_FIELDS(FIELD_PLACE)));
    for (const char* light : {"soft_point", "soft_spot", "soft_infinite"})
        rows.push_back(SHADER_ROW(file, light, LightParams, LIGHT_PARAMS_FIELDS(FIELD_PLACE)));
    for (const char* lens : {"soft_dof", "lens_depth_of_field"})
        rows.push_back(SHADER_ROW(file, lens, DofParams, DOF_PARAMS_FIELDS(FIELD_PLACE)));
    // N is deduced from the array, so own needs at least one row. The base part is 21 rows: 13
    // listed above and 8 from the loops.
    rows.insert(rows.end(), own, own + N);
    return rows;
}

// Takes a list where with_base_rows takes an array, so a generation without defaults of its own
// can pass {}.
inline std::vector<DefaultRow> with_base_defaults(const char* file,
                                                  std::initializer_list<DefaultRow> own) {
    // The values are JSON: a bare 1 is a number and {1, 1, 1, 1} an array of four. JSON numbers
    // compare by value, so 1 also matches a declared 1.0.
    std::vector<DefaultRow> rows = {
        {file, "soft_material", "ior", 1},
        {file, "soft_material", "ambience", {1, 1, 1, 1}},
        {file, "soft_point", "color", {1, 1, 1, 1}},
        {nullptr, "texture_layer", "blend", 1},
        {nullptr, "placement", "u_repeat", 1},
        {nullptr, "placement", "v_max", 1},
        {nullptr, "displace_layer", "weight", 1},
        {nullptr, "env_layer", "weight", 1},
        {file, "soft_fog", "color", {1, 1, 1, 1}},
        {file, "soft_layered_fog", "far_limit", 1e30},
    };
    rows.insert(rows.end(), own);
    return rows;
}

// The test compares the kinds as whole vectors, so a row must list every kind of its shader, in
// the declared order.
inline std::vector<KindRow> with_base_kinds(const char* file, std::initializer_list<KindRow> own) {
    std::vector<KindRow> rows = {
        {file, "soft_point", {"light"}},
        {file, "soft_color", {"texture"}},
        {file, "soft_staticblur", {"texture"}},
        {file, "soft_displace", {"displacement"}},
        {file, "soft_env_sphere", {"environment"}},
        {file, "soft_fog", {"volume"}},
        {file, "soft_dof", {"lens"}},
        {file, "out_overlay", {"output"}},
    };
    // The photon and shadow shaders hand every other ray to the material, and it theirs to them.
    for (const char* material : {"soft_material", "soft_material_photon", "soft_shadow"})
        rows.push_back({file, material, {"material", "shadow", "photon"}});
    rows.insert(rows.end(), own);
    return rows;
}
