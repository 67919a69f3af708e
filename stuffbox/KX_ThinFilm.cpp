// ThinFilm: Anisotropic's frame with a film-coloured illumination and reflection. The film colour
// sums nine wavelengths, each weighted per channel, by the phase of the light's path in the film.
#include "KX_ThinFilm.h"

#include <algorithm>
#include <cmath>

#include "export.h"
#include "material_frame.h"
#include "renderer.h"
#include "start_up_line.h"
#include "vector_arithmetic.h"

namespace {

// Wavelengths in nanometres, with integer weights per channel; each channel's weights add up to
// 100, so the colour averages film_strength over the phase.
struct Wavelength {
    float length;
    int weight[3];
};
constexpr Wavelength wavelengths[] = {
    {660, {13, 0, 0}}, {640, {27, 0, 0}}, {600, {46, 25, 0}}, {580, {27, 0, 0}}, {550, {0, 50, 0}},
    {520, {-13, 0, 0}}, {500, {0, 25, 20}}, {450, {0, 0, 60}}, {420, {0, 0, 20}},
};

constexpr float four_pi = 12.566371f;
constexpr float noise_threshold = 0.0001f;
constexpr float smallest_noise_scale = 0.0001f;
// The point has doubled past every float cell long before; more octaves only stall a render.
constexpr int most_octaves = 32;

float film_phase(RenderState* state, Vector3 direction, float ior, const ThinFilmParams* params) {
    const float c = dot(state->normal, direction);
    const double path = double(ior) * ior + double(c) * c - 1;
    // No path through the film (an index below 1 at grazing angles): the phase of total reflection,
    // as for a film of no thickness.
    if (path < 0) return 0;
    float phase = four_pi * params->thickness * static_cast<float>(std::sqrt(path));
    if (params->noise_amount > noise_threshold) {
        const float scale = params->noise_scale < 0 ? smallest_noise_scale : params->noise_scale;
        Vector3 p;
        mi_point_to_object(state, &p, &state->point);
        p = p * scale;
        const float q = params->noise_fractal
                            ? noise_octaves_sum(p, params->noise_octaves,
                                                params->noise_persistence)
                            : static_cast<float>(mi_noise_3d(&p));
        phase *= params->noise_amount * (2 * q - 1) + 1;
    }
    return phase;
}

void thin_film_illumination(MaterialCall& call, const ThinFilmParams* params) {
    illuminate(call, [&](MaterialCall& c, const ArrivingLight& light) {
        const MaterialParams& m = c.copy;
        add_product_rgb(c.result, m.diffuse, light.color, light.cosine);
        if (!light.with_specular) return;
        Vector3 direction = light.direction;
        if (m.mode == 2) {
            const Color film = film_colour(c.state, light.direction, m.ior, params);
            const float s = static_cast<float>(mi_phong_specular(m.shiny, c.state, &direction));
            Color lit = m.specular;
            multiply_rgb(&lit, light.color, s);
            add_product_rgb(c.result, lit, film, 1);
        } else if (m.mode == 3) {
            const float s = static_cast<float>(mi_blinn_specular(m.shiny, c.state, &direction));
            add_product_rgb(c.result, m.specular, light.color, s);
        }
    });
}

void thin_film_reflection(MaterialCall& call, const ThinFilmParams* params) {
    Vector3 mirror;
    Color reflected;
    if (!trace_mirror_colour(call, &mirror, &reflected)) return;
    const Color film = film_colour(call.state, mirror, call.copy.ior, params);
    add_product_rgb(call.result, film, reflected, call.copy.reflectivity);
}

} // namespace

Color film_colour(RenderState* state, Vector3 direction, float ior, const ThinFilmParams* params) {
    const float phase = film_phase(state, direction, ior, params);
    float channel[3] = {0, 0, 0};
    for (const Wavelength& row : wavelengths) {
        const float w = 0.01f * static_cast<float>(std::cos(double(phase) / row.length) + 1);
        for (int i = 0; i < 3; ++i) {
            if (row.weight[i] != 0) channel[i] += w * static_cast<float>(row.weight[i]);
        }
    }
    const float strength = params->film_strength;
    return {channel[0] * strength, channel[1] * strength, channel[2] * strength, 0};
}

float noise_octaves_sum(Vector3 p, int octaves, float persistence) {
    float weight = 1;
    float sum = static_cast<float>(mi_noise_3d(&p));
    const int count = std::min(octaves, most_octaves);
    for (int k = 1; k < count; ++k) {
        weight *= persistence;
        p = p * 2.0f;
        sum += weight * static_cast<float>(mi_noise_3d(&p));
    }
    return sum;
}

SHADER_EXPORT void ThinFilm_init(RenderState*, ThinFilmParams* params, int* init_request) {
    if (params == nullptr) {
        start_up_shader({"KX_ThinFilm", material_shaders_module, "1.01"}, init_request, false);
    }
}

SHADER_EXPORT void ThinFilm_exit(RenderState*, ThinFilmParams*) {}

SHADER_EXPORT int ThinFilm(Color* result, RenderState* state, ThinFilmParams* params) {
    return shade_material_frame(
        result, state, &params->material,
        [&](MaterialCall& call) { thin_film_illumination(call, params); },
        [&](MaterialCall& call) { thin_film_reflection(call, params); });
}
