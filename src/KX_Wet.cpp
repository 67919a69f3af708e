// Wet: parts of a surface under a water film, a damp zone fading into the dry material, sorted by
// a mask taken from fractal noise or from one of the material's texture layers. Under the film the
// incoming ray is bent as a refracting film would bend it and traced again from its origin; the
// surface it meets there is shaded with the film's normal and a glossy water look.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "accessors.h"
#include "bump_basis.h"
#include "export.h"
#include "fractal_noise.h"
#include "KX_Wet.h"
#include "mask_layer_steps.h"
#include "renderer.h"
#include "start_up_line.h"
#include "vector_arithmetic.h"
#include "zoned_material.h"

namespace {

constexpr const char* source_position = "../src/KX_Wet";

enum Zone { ZONE_WET = 0, ZONE_DAMP = 1, ZONE_DRY = 2 };

// The noise mask: its thresholds lie in the noise's own range, its value is stretched out of it.
constexpr double noise_centre = 0.35, noise_span = 0.3;
constexpr float grey_intensity = 0.0001f; // a specular colour this dark counts as black
constexpr float smallest_low = 0.0001f;   // divisor of the film's thickness ramp
constexpr float smallest_ior = 0.0001f;
constexpr float film_guard = 0.0001f; // lengths and sines below this leave no film direction
constexpr float half_pi = 1.5707963267948966f;

// The shader's own fields, read through the parameter rule into a local copy.
struct WetSettings {
    WET_FIELDS(DECLARE_FIELD)
};

WetSettings copy_wet_params(RenderState* state, const WetParams* params) {
    WetSettings copy;
    WET_FIELDS(COPY_FIELD)
    copy.noise_octaves = std::clamp(copy.noise_octaves, 1, 10);
    return copy;
}

// This thread's film of the instance; none without a table or beyond its end.
WetFilm* film_entry(const WetParams* params, const RenderState* state) {
    const WetFilmTable* table = params->film_slot;
    if (table == nullptr) return nullptr;
    const int index = thread_index(state);
    return index < table->count ? &table->entries[index] : nullptr;
}

// Only the surface that the film's re-trace meets first lies under the film.
bool under_film(const WetFilm& film, const RenderState* state) {
    return film.in_film && film.tracer != nullptr && state->parent == film.tracer;
}

// The specular colour scaled to intensity target; a black one becomes grey target.
Color specular_of_intensity(const Color& specular, float target) {
    Color scaled = specular;
    const float i = intensity(specular);
    if (i <= grey_intensity) {
        scaled.r = scaled.g = scaled.b = target;
    } else {
        scale_rgb(&scaled, target / i);
    }
    return scaled;
}

void shade_under_film(MaterialParams& material, const WetSettings& p) {
    material.reflectivity = p.film_reflectivity;
    material.shiny = p.film_shiny;
    material.specular = specular_of_intensity(material.specular, p.film_specular);
    material.mode = std::max(material.mode, p.film_specular_mode ? 2 : 1);
}

void shade_damp_zone(MaterialParams& material, const WetSettings& p, double t) {
    t = std::clamp(t, 0.0, 1.0);
    const double s = 1 - t;
    material.reflectivity = static_cast<float>(p.damp_reflectivity * t + material.reflectivity * s);
    material.shiny = static_cast<float>(p.damp_shiny * t + material.shiny * s);
    if (p.damp_specular_mode == 0 && material.mode <= 1) {
        material.mode = std::max(material.mode, 1);
        return;
    }
    const Color w = specular_of_intensity(material.specular, p.damp_specular);
    const double keep = material.mode >= 2 ? s : 0, gain = p.damp_specular_mode ? t : 0;
    Color& c = material.specular;
    c.r = static_cast<float>(keep * c.r + gain * w.r);
    c.g = static_cast<float>(keep * c.g + gain * w.g);
    c.b = static_cast<float>(keep * c.b + gain * w.b);
    material.mode = std::max(material.mode, 2);
}

double stretched_noise(const WetSettings& p, Vector3 at) {
    const double n =
        fractal_noise_3d_normalized(at.x, at.y, at.z, p.noise_octaves, p.noise_persistence);
    return (n - noise_centre) / noise_span;
}

// The film's tilt from the noise's slope along two tangents of the normal.
Vector3 film_vector_noise(const RenderState* state, const WetSettings& p, Vector3 scaled,
                          double m) {
    const Vector3 n = state->normal;
    Vector3 a = cross(n, {1, 0, 0});
    if (dot(a, a) <= 0.0001f) a = cross(n, {0, 0, 1});
    if (dot(a, a) < 0.0001f) return n;
    a = normalized_unless_zero(a);
    const Vector3 b = cross(n, a);
    const float d1 = static_cast<float>(m - stretched_noise(p, scaled + a * 0.1f));
    const float d2 = static_cast<float>(m - stretched_noise(p, scaled + b * 0.1f));
    return normalized_unless_zero(n * (1 - d1 - d2) + a * d1 + b * d2);
}

// The film's tilt from the mask layer's slope (no strength; a failed look-up counts as black).
Vector3 film_vector_texture(RenderState* state, const MaskLayer& mask) {
    Vector3 v = state->normal;
    if (mask.layer == nullptr) return v;
    if (mask.layer->bump_type == BUMP_SOLID_TEXTURE) {
        const SolidSteps c = solid_steps(state, mask);
        const float c0 = c.at_point;
        v = v + Vector3{c0 - c.moved[0], c0 - c.moved[1], c0 - c.moved[2]};
    } else {
        const float i0 = intensity_at_coordinate(state, mask);
        const TextureStep u_step = texture_step(state, mask, true);
        const TextureStep v_step = texture_step(state, mask, false);
        float a = (i0 - u_step.intensity) * u_step.sign;
        float b = (i0 - v_step.intensity) * v_step.sign;
        Vector3 u_object{}, v_object{}, u{}, w{};
        texture_bump_basis(state, mask.layer->bump_type, mask.layer->space, &u_object, &v_object);
        mi_vector_from_object(state, &u, &u_object);
        mi_vector_from_object(state, &w, &v_object);
        if (mask.layer->bump_type == BUMP_TRIANGLE_INVERTED) {
            a = -a;
            b = -b;
        }
        v = u * a + w * b + v * (1 - a - b);
    }
    return normalized_unless_zero(v);
}

// Traces the ray again from its origin through the film; the surface it meets is shaded under the
// film (with film normal F) inside that trace, and its colour is the result.
void trace_through_film(Color* result, RenderState* state, Vector3 v, WetFilm& film, float ior,
                        float tilt, float thickness) {
    const Vector3 n = state->normal;
    Vector3 t = cross(n, cross(n, v));
    t = dot(t, t) <= 1e-8f ? n : normalized_unless_zero(t);
    const float k = std::clamp(tilt, 0.0f, 1.0f);
    const Vector3 f = normalized_unless_zero(t * k + n * (1 - k));
    Vector3 direction =
        film_refraction_direction(n, f, t, state->origin, state->point, ior, thickness)
            .value_or(state->direction);

    const Vector3 kept_point = state->point;
    const int kept_ref_a = state->hit_ref_a, kept_ref_b = state->hit_ref_b;
    state->point = state->origin;
    state->hit_ref_a = 0;
    state->hit_ref_b = 0;
    state->reflection_depth -= 1; // the re-trace is no reflection of its own
    const WetFilm outer = film;   // a film re-traced inside this one is undone after it
    film = WetFilm{1, f, state, {}};
    mi_trace_reflection(result, state, &direction);
    film = outer;
    state->point = kept_point;
    state->hit_ref_a = kept_ref_a;
    state->hit_ref_b = kept_ref_b;
}

// Sorts the point into its zone and shades the material copy for it; in the wet zone of a ray
// other than a shadow ray it writes the result through the film's re-trace.
int classify_wet_zone(Color* result, const ZoneInput& zone, WetParams* params, WetFilm& film,
                      const WetSettings& p) {
    RenderState* state = zone.state;
    if (under_film(film, state)) {
        shade_under_film(zone.material, p);
        return ZONE_WET;
    }
    ZoneThresholds thresholds;
    double m;
    Vector3 scaled{};
    if (p.texture_mask) {
        thresholds = texture_mask_thresholds(p.wet_low, p.wet_high);
        m = zone.captured;
    } else {
        thresholds = mapped_thresholds(p.wet_low, p.wet_high, noise_span, noise_centre);
        scaled = scaled_object_point(state, p.noise_frequency);
        m = stretched_noise(p, scaled);
    }
    if (p.invert_mask) m = 1 - m;
    if (p.contrast != 1 && p.contrast > 0 && m > 0) m = std::pow(m, 1.0 / p.contrast);
    const double lo = thresholds.lo, hi = thresholds.hi;

    if (m <= lo) {
        zone.restore_normal();
        double r = m / std::max(lo, static_cast<double>(smallest_low));
        double thickness = (1 - r) * 2 * p.film_depth;
        Vector3 v;
        if (p.texture_mask) {
            thickness *= 10;
            v = film_vector_texture(state, find_mask_layer(&params->material, p.mask_layer));
        } else {
            thickness *= 15;
            r *= 0.4;
            v = film_vector_noise(state, p, scaled, m);
        }
        // A shadow ray's result is light, which a traced colour must not become.
        if (!zone.shadow) {
            trace_through_film(result, state, v, film, p.film_ior,
                               static_cast<float>(p.film_depth * r * r),
                               static_cast<float>(thickness));
        }
        return ZONE_WET;
    }
    if (m <= hi) {
        const double t = hi <= lo ? 1.0 : (hi - m) / (hi - lo);
        shade_damp_zone(zone.material, p, t);
        return ZONE_DAMP;
    }
    return ZONE_DRY;
}

} // namespace

std::optional<Vector3> film_refraction_direction(Vector3 N, Vector3 F, Vector3 T, Vector3 origin,
                                                 Vector3 point, float ior, float thickness) {
    // Every test is written so that a NaN fails it too.
    auto within_unit = [](float c) { return c >= -1 && c <= 1; };
    const Vector3 d = origin - point;
    const float l = length(d);
    if (!(length(F) * l >= film_guard)) return std::nullopt;
    const float c1 = dot(F, d) / (length(F) * l);
    if (!within_unit(c1)) return std::nullopt;
    ior = std::max(ior, smallest_ior);
    const float theta1 = std::acos(c1);
    const float x = std::sin(theta1) / ior;
    if (!within_unit(x)) return std::nullopt;
    const float theta2 = std::asin(x);
    const float dn = dot(d, N);
    if (!(dn >= film_guard)) return std::nullopt;
    const float h = length(d * (-thickness / dn));
    if (!(length(N) * l >= film_guard)) return std::nullopt;
    const float c2 = dot(N, d) / (length(N) * l);
    if (!within_unit(c2)) return std::nullopt;
    const float phi = std::acos(c2);
    const float alpha = half_pi - phi;
    const float beta = (half_pi - theta1) + theta2 - phi;
    const float sin_beta = std::sin(beta);
    if (!(sin_beta <= -film_guard || sin_beta >= film_guard)) return std::nullopt;
    const float f = (std::cos(beta) * sin_beta - std::cos(alpha) * std::sin(alpha)) * h / sin_beta;
    return normalized_unless_zero((point - T * f) - origin);
}

SHADER_EXPORT void Wet_init(RenderState*, WetParams* params, int* init_request) {
    if (params == nullptr) {
        start_up_shader({"KX_Wet", material_shaders_module, "1.01"}, init_request, true);
        return;
    }
    params->film_slot = nullptr;
    const int threads = std::max(mi_par_nthreads(), 1);
    const int64_t bytes = static_cast<int64_t>(sizeof(WetFilmTable)) +
                          static_cast<int64_t>(threads) * sizeof(WetFilm);
    void* block = bytes <= 0x7fffffff
                      ? mi_mem_int_allocate(source_position, __LINE__, static_cast<int>(bytes))
                      : nullptr;
    if (block == nullptr) {
        mi_error("Wet: no memory for the film of %d threads; shading without the film", threads);
        return;
    }
    auto* table = static_cast<WetFilmTable*>(block);
    table->count = threads;
    table->entries = reinterpret_cast<WetFilm*>(table + 1);
    for (int k = 0; k < threads; ++k)
        table->entries[k] = WetFilm{0, {0, 0, 0}, nullptr, {}};
    params->film_slot = table;
}

// Clears the slot after freeing, so that a second exit frees nothing twice.
SHADER_EXPORT void Wet_exit(RenderState*, WetParams* params) {
    if (params == nullptr || params->film_slot == nullptr) return;
    mi_mem_int_release(source_position, __LINE__, params->film_slot);
    params->film_slot = nullptr;
}

SHADER_EXPORT int Wet(Color* result, RenderState* state, WetParams* params) {
    if (params == nullptr) {
        *result = Color{0, 0, 0, 0};
        return 0;
    }
    const WetSettings p = copy_wet_params(state, params);
    const MaskSource mask{p.texture_mask != 0, p.mask_layer, p.mask_weight};
    WetFilm* film = film_entry(params, state);
    if (film == nullptr) {
        // No film to trace through: the base material with the mask layer as it textures it.
        return shade_zoned_material(result, state, &params->material, mask,
                                    [](ZoneInput&) { return ZoneOutcome::light; });
    }
    return shade_zoned_material(result, state, &params->material, mask, [&](ZoneInput& zone) {
        // A brighter than white texel counts as a missing mask layer.
        if (p.texture_mask && zone.captured > 1) zone.captured = p.invert_mask ? 0 : 1;
        const bool shaded_under_film = under_film(*film, state);
        const Vector3 film_normal = film->film_normal;
        const int z = classify_wet_zone(result, zone, params, *film, p);
        if (zone.shadow) return ZoneOutcome::light;
        if (shaded_under_film) {
            state->normal = film_normal;
            state->normal_dot_dir = dot(state->normal, state->direction);
            return ZoneOutcome::light;
        }
        return z == ZONE_WET ? ZoneOutcome::result_written : ZoneOutcome::light;
    });
}
