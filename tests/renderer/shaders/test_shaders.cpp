// A small shader library for trying the stand-in renderer before the real shaders exist: a
// normal-shading material, a constant material, a diffuse material with lights and mirror
// reflection, a point light, a sky, a pinhole lens and an output shader that reports what it sees.
// It reaches the renderer through the lazy binding, as the real libraries do.
#include <cmath>

#include "binding.h"
#include "export.h"
#include "renderer.h"

namespace {

bool is_light_ray(const RenderState* state) {
    return state->ray_type == RAY_LIGHT;
}

} // namespace

// Colours the surface by its shading normal.
SHADER_EXPORT int normal_shade(Color* result, RenderState* state, void*) {
    if (state->ray_type == RAY_SHADOW) return 0; // opaque
    result->r = state->normal.x * 0.5f + 0.5f;
    result->g = state->normal.y * 0.5f + 0.5f;
    result->b = state->normal.z * 0.5f + 0.5f;
    result->a = 1;
    return 1;
}

struct ConstantParameters {
    Color color;
    float transmit; // shadow rays: the share of light let through
};

SHADER_EXPORT int constant_color(Color* result, RenderState* state, ConstantParameters* p) {
    if (state->ray_type == RAY_SHADOW) {
        result->r *= p->transmit;
        result->g *= p->transmit;
        result->b *= p->transmit;
        return p->transmit > 0 ? 1 : 0;
    }
    *result = p->color;
    return 1;
}

struct DiffuseParameters {
    Color ambient;
    Color diffuse;
    float reflectivity;
    ParamArray<Tag> lights;
};

// Lambert shading from the listed lights, plus a mirror reflection.
SHADER_EXPORT int diffuse_mirror(Color* result, RenderState* state, DiffuseParameters* p) {
    if (state->ray_type == RAY_SHADOW) return 0; // opaque
    Color sum = p->ambient;
    for (int k = 0; k < p->lights.count; ++k) {
        const Tag light = *(p->lights.storage + p->lights.start + k);
        Color light_color;
        Vector3 direction;
        float cosine;
        int samples = 0;
        Color part{0, 0, 0, 0};
        while (mi_sample_light(&light_color, &direction, &cosine, state, light, &samples)) {
            part.r += cosine * light_color.r;
            part.g += cosine * light_color.g;
            part.b += cosine * light_color.b;
        }
        if (samples > 0) {
            sum.r += p->diffuse.r * part.r / samples;
            sum.g += p->diffuse.g * part.g / samples;
            sum.b += p->diffuse.b * part.b / samples;
        }
    }
    const float r = p->reflectivity;
    if (r > 0 && state->reflection_depth < state->options->max_reflection_depth) {
        Vector3 mirror;
        mi_reflection_dir(&mirror, state);
        Color seen{0, 0, 0, 0};
        if (mi_trace_reflection(&seen, state, &mirror) || seen.r + seen.g + seen.b > 0) {
            sum.r = sum.r * (1 - r) + seen.r * r;
            sum.g = sum.g * (1 - r) + seen.g * r;
            sum.b = sum.b * (1 - r) + seen.b * r;
        }
    }
    *result = Color{sum.r, sum.g, sum.b, 1};
    return 1;
}

struct PointLightParameters {
    Color color;
    int shadows;
    float falloff_start; // distance from which light falls off with its square; 0: never
};

SHADER_EXPORT int point_light(Color* result, RenderState* state, PointLightParameters* p) {
    if (!is_light_ray(state)) return 1;
    *result = p->color;
    if (p->falloff_start > 0 && state->distance > p->falloff_start) {
        const float k = static_cast<float>(p->falloff_start / state->distance);
        result->r *= k * k;
        result->g *= k * k;
        result->b *= k * k;
    }
    if (p->shadows && !mi_trace_shadow(result, state)) return 0;
    return 1;
}

struct SkyParameters {
    Color horizon;
    Color zenith;
};

// A gradient from the horizon to the zenith over the world's up direction.
SHADER_EXPORT int sky(Color* result, RenderState* state, SkyParameters* p) {
    Vector3 up_in_world;
    mi_vector_to_world(state, &up_in_world, &state->direction);
    const float t = up_in_world.y > 0 ? up_in_world.y : 0;
    result->r = p->horizon.r + (p->zenith.r - p->horizon.r) * t;
    result->g = p->horizon.g + (p->zenith.g - p->horizon.g) * t;
    result->b = p->horizon.b + (p->zenith.b - p->horizon.b) * t;
    result->a = 1;
    return 1;
}

// Passes the sample's ray on unchanged.
SHADER_EXPORT int pinhole_lens(Color* result, RenderState* state, void*) {
    Vector3 origin = state->origin, direction = state->direction;
    return mi_trace_eye(result, state, &origin, &direction);
}

struct ReportParameters {
    const char* title;
};

// Reports the frame it is given: resolution, frame number, mean colour, labelled pixels.
SHADER_EXPORT int report_frame(OutputState* state, ReportParameters* p) {
    double r = 0, g = 0, b = 0;
    long labelled = 0;
    for (int y = 0; y < state->y_resolution; ++y)
        for (int x = 0; x < state->x_resolution; ++x) {
            Color c;
            unsigned label = 0;
            if (mi_img_get_color(state->color_buffer, &c, x, y)) {
                r += c.r;
                g += c.g;
                b += c.b;
            }
            if (mi_img_get_label(state->label_buffer, &label, x, y) && label != 0) ++labelled;
        }
    const double n = static_cast<double>(state->x_resolution) * state->y_resolution;
    mi_info("%s: frame %d, %dx%d, mean colour %.4f %.4f %.4f, %ld labelled pixels",
            p->title ? p->title : "frame", state->camera->frame_number, state->x_resolution,
            state->y_resolution, r / n, g / n, b / n, labelled);
    return 1;
}
