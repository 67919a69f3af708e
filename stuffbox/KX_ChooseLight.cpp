// ChooseLight: the base pipeline with its own texture step (ambient tinted by a colour of its own)
// and an illumination step that lets each light give what its flag says.
#include "KX_ChooseLight.h"

#include "accessors.h"
#include "bump_basis.h"
#include "export.h"
#include "material_frame.h"
#include "renderer.h"
#include "start_up_line.h"
#include "texture_layering.h"

namespace {

// The base texture step's intensity factor: this constant, not 1/3.
constexpr float base_step_intensity = 0.333333f;

bool set_holds(const ParamArray<Tag>& set, Tag light) {
    for (int k = 0; k < set.count; ++k) {
        if (*array_element(set, k) == light) return true;
    }
    return false;
}

// The base texture step as the newer generation runs it, with the ambient colour multiplied at the
// end by ambient_tint instead of the material's ambience when tint_ambient is set.
void choose_light_textures(MaterialCall& call, const ChooseLightParams* params) {
    const LayeringRules rules = {base_step_intensity, false, !shading_reduced(call.state),
                                 texture_bump_basis};
    const Color ambience = call.copy.ambience;
    // The layers never touch ambience, so standing the tint in for it changes only the last step.
    if (params->tint_ambient) call.copy.ambience = params->ambient_tint;
    apply_texture_layers(call.state, &call.copy, call.block, &call.state->normal,
                         &call.state->normal_dot_dir, rules,
                         [](int, const TextureLayer& layer, const Color&) { return layer.blend; });
    call.copy.ambience = ambience;
}

// Without a flag array (its init did not run or failed) every light gives both.
int flag_of(const ChooseLightParams* params, int position) {
    return params->light_flags ? params->light_flags[position]
                               : LIGHT_GIVES_DIFFUSE | LIGHT_GIVES_SPECULAR;
}

void choose_light_illumination(MaterialCall& call, const ChooseLightParams* params) {
    illuminate(call, [&](MaterialCall& c, const ArrivingLight& light) {
        const MaterialParams& m = c.copy;
        const int flag = flag_of(params, light.position);
        if (flag & LIGHT_GIVES_DIFFUSE) add_product_rgb(c.result, m.diffuse, light.color, light.cosine);
        if (!light.with_specular || !(flag & LIGHT_GIVES_SPECULAR)) return;
        Vector3 direction = light.direction;
        if (m.mode == 2) {
            add_product_rgb(c.result, m.specular, light.color,
                        static_cast<float>(mi_phong_specular(m.shiny, c.state, &direction)));
        } else if (m.mode == 3) {
            add_product_rgb(c.result, m.specular, light.color,
                        static_cast<float>(mi_blinn_specular(m.shiny, c.state, &direction)));
        }
    });
}

} // namespace

void build_light_flags(ChooseLightParams* params) {
    const ParamArray<Tag>& lights = params->material.lights;
    const ParamArray<Tag>& diffuse_lights = params->material.diffuse_lights;
    const int n = lights.count + diffuse_lights.count;
    int* flags = n > 0 ? static_cast<int*>(mi_mem_allocate(4 * n)) : nullptr;
    params->light_flags = flags;
    if (flags == nullptr) return;
    for (int j = 0; j < lights.count; ++j) {
        const Tag light = *array_element(lights, j);
        int flag = 0;
        if (set_holds(params->diffuse_set, light)) flag |= LIGHT_GIVES_DIFFUSE;
        if (set_holds(params->specular_set, light)) flag |= LIGHT_GIVES_SPECULAR;
        if (!params->listed_only && flag == 0) flag = LIGHT_GIVES_DIFFUSE | LIGHT_GIVES_SPECULAR;
        flags[j] = flag;
    }
    for (int j = 0; j < diffuse_lights.count; ++j) {
        const Tag light = *array_element(diffuse_lights, j);
        int flag = set_holds(params->diffuse_set, light) ? LIGHT_GIVES_DIFFUSE : 0;
        if (!params->listed_only && flag == 0) flag = LIGHT_GIVES_DIFFUSE;
        flags[lights.count + j] = flag;
    }
}

SHADER_EXPORT void ChooseLight_init(RenderState*, ChooseLightParams* params, int* init_request) {
    if (params == nullptr) {
        start_up_shader({"KX_ChooseLight", material_shaders_module, "1.01"}, init_request, true);
        return;
    }
    build_light_flags(params);
}

// Clears the slot after freeing, so that a second exit frees nothing twice.
SHADER_EXPORT void ChooseLight_exit(RenderState*, ChooseLightParams* params) {
    if (params == nullptr || params->light_flags == nullptr) return;
    mi_mem_release(params->light_flags);
    params->light_flags = nullptr;
}

SHADER_EXPORT int ChooseLight(Color* result, RenderState* state, ChooseLightParams* params) {
    MaterialCall call{result, state, &params->material, {}};
    const auto textures = [&](MaterialCall& c) { choose_light_textures(c, params); };
    if (const std::optional<int> ended = open_material_call(call, textures)) return *ended;
    choose_light_illumination(call, params);
    mi_mtl_reflection(result, state, &call.copy);
    mi_mtl_refraction(result, state, &call.copy, call.ior_in, call.ior_out);
    return 1;
}
