// Lights: light rays and shadows, what a shader may ask about a light, and the shading models.
#include <algorithm>
#include <cmath>

#include "optics.h"
#include "recording.h"
#include "renderer.h"
#include "tracing.h"

namespace stand_in {
namespace {

bool lit(const Color& c) {
    return c.r > 0 || c.g > 0 || c.b > 0;
}

// How far along a shadow ray from `from` its light is, less a margin so that the light's own
// place is no occluder.
float shadow_limit(const RenderState* light_ray) {
    return static_cast<float>(light_ray->distance) * (1 - 1e-5f) - minimum_distance;
}

// Where a shadow ray enters a container and meets nothing more before its light, the light sits
// inside the container.
bool light_inside(const RenderState* light_ray, const Hit& entered, Vector3 from,
                  Vector3 to_light) {
    const Hit next = current_host()->tracer->intersect(
        from, to_light, entered.distance, shadow_limit(light_ray),
        {entered.object, entered.primitive});
    return next.object < 0;
}

// A shadow state for an occluder found along a light ray, segment_start along the shadow ray
// from the lit point: the occluder's material runs, then, where the shadow ray leaves a
// container or enters the one its light sits in, the container's volume on the part of the ray
// inside it.
int shade_occluder(Color* result, RenderState* light_ray, const Hit& hit, Vector3 from,
                   Vector3 to_light, float segment_start) {
    Host& host = *current_host();
    RenderState shadow;
    HitData data;
    inherit(&shadow, data, light_ray, RAY_SHADOW, from, to_light);
    data.light = data_of(light_ray) ? data_of(light_ray)->light : nullptr;
    fill_hit(&shadow, data, hit);
    shadow.volume_tag = light_ray->volume_tag;
#if SHADER_INTERFACE_OLDER
    shadow.light_instance_tag = light_ray->light_instance_tag;
#else
    shadow.current_light = light_ray->current_light;
#endif
    const Object& object = *host.objects[hit.object];
    if (!object.material) {
        *result = Color{0, 0, 0, 0};
        return 0;
    }
    shadow.current_shader = &object.material->record;
    int answer = call_shader(*object.material, result, &shadow);
    if (!answer || !object.volume) return answer;
    if (shadow.back_side) {
        shadow.origin = from + to_light * segment_start;
        shadow.distance = hit.distance - segment_start;
    } else if (light_inside(light_ray, hit, from, to_light)) {
        shadow.origin = shadow.point;
        shadow.distance = light_ray->distance - hit.distance;
        shadow.point = light_ray->origin;
    } else {
        return answer;
    }
    shadow.volume_tag = object.volume->tag;
    call_shader(*object.volume, result, &shadow);
    return lit(*result) ? answer : 0;
}

double fresnel_for(const RenderState* state, double ior_in, double ior_out) {
    if (ior_in <= 0) ior_in = 1;
    if (ior_out <= 0) ior_out = 1;
    const double t1 = std::fabs(dot(state->direction, state->normal));
    const double eta = ior_in / ior_out;
    const double k = 1 - eta * eta * (1 - t1 * t1);
    if (k < 0) return 1; // total internal reflection
    return fresnel_factor(ior_in, ior_out, t1, std::sqrt(k));
}

double phong(double exponent, const RenderState* state, const Vector3* to_light) {
    const float c = dot(reflected(state->direction, state->normal), *to_light);
    return c > 0 ? std::pow(c, exponent) : 0.0;
}

double blinn_phong(double exponent, const RenderState* state, const Vector3* to_light) {
    const Vector3 half = normalized(*to_light - state->direction);
    const float c = dot(half, state->normal);
    return c > 0 ? std::pow(c, exponent) : 0.0;
}

} // namespace
} // namespace stand_in

using namespace stand_in;

// ---- light rays and shadows ----

int mi_trace_light(Color* result, Vector3* direction, float* dot_nl, RenderState* state,
                   Tag light_tag) {
    record_call("mi_trace_light", state, light_tag);
    if (!current_host()) return no_scene(result);
    Host& host = *current_host();
    Light* light = host.light(light_tag);
    if (!light || !light->shader || nesting(state) > nesting_cap) {
        *result = Color{0, 0, 0, 0};
        if (direction) *direction = state->normal;
        if (dot_nl) *dot_nl = 0;
        return 0;
    }
    const Vector3 origin =
        light->directional ? state->point - light->direction * far_away : light->position;
    RenderState ray;
    HitData data;
    const Vector3 travel = state->point - origin;
    inherit(&ray, data, state, RAY_LIGHT, origin, normalized(travel));
    data.light = light;
    ray.distance = length(travel);
    ray.point = state->point;
    ray.normal = state->normal;
    ray.geometric_normal = state->geometric_normal;
    ray.normal_dot_dir = dot(state->normal, ray.direction);
    ray.instance_tag = state->instance_tag;
    ray.texture_spaces = state->texture_spaces;
    ray.hit_ref_a = state->hit_ref_a; // the lit triangle casts no shadow on itself
    ray.hit_ref_b = state->hit_ref_b;
    ray.back_side = state->back_side;
#if SHADER_INTERFACE_NEWER
    ray.current_light = light->tag;
#else
    ray.light_instance_tag = light->instance_tag;
#endif
    *result = Color{0, 0, 0, 0};
    int answer = call_shader(*light->shader, result, &ray);
    if (ShaderInstance* volume = host.instance(ray.volume_tag)) call_shader(*volume, result, &ray);
    const Vector3 to_light = -ray.direction;
    const float cosine = dot(to_light, state->normal);
    if (direction) *direction = to_light;
    if (dot_nl) *dot_nl = cosine;
    return answer && cosine > 0 ? 1 : 0;
}

int mi_sample_light(Color* result, Vector3* direction, float* dot_nl, RenderState* state,
                    Tag light_tag, int* samples) {
    record_call("mi_sample_light", state, light_tag, samples ? *samples : -1);
    if (!current_host()) return no_scene(result);
    Host& host = *current_host();
    const Light* light = host.light(light_tag);
    const int wanted = light ? light->samples : 1;
    if (samples) {
        if (*samples >= wanted) return 0;
        ++*samples;
    }
    return mi_trace_light(result, direction, dot_nl, state, light_tag);
}

int mi_trace_shadow(Color* result, RenderState* state) {
    record_call("mi_trace_shadow", state);
    if (!current_host()) return 1; // nothing in the way
    Host& host = *current_host();
    if (nesting(state) > nesting_cap) return 1;
    // The light ray runs from the light to the lit point; shadows are looked for from the point.
    const Vector3 from = state->point, to_light = -state->direction;
    const float limit = shadow_limit(state);
    Exclusion excluded = exclusion_of(state);
    float start = 0;
    const bool segments = host.scene.options.segment_shadows;
    for (int guard = 0; guard < 10000; ++guard) {
        const Hit hit = host.tracer->intersect(from, to_light, start, limit, excluded);
        if (hit.object < 0) break;
        const int answer = shade_occluder(result, state, hit, from, to_light, start);
        // Segment shadows continue through mi_trace_shadow_seg from the occluder's shader.
        if (segments) return answer;
        if (!answer) return 0;
        start = hit.distance;
        excluded = {hit.object, hit.primitive};
    }
    return lit(*result) ? 1 : 0;
}

int mi_trace_shadow_seg(Color* result, RenderState* state) {
    record_call("mi_trace_shadow_seg", state);
    if (!current_host()) return 1; // nothing in the way
    Host& host = *current_host();
    if (!host.scene.options.segment_shadows) return 1; // the whole path is walked already
    RenderState* light_ray = state->parent;
    if (!light_ray || state->ray_type != RAY_SHADOW || nesting(state) > nesting_cap) return 1;
    const Vector3 from = state->origin, to_light = state->direction;
    const float limit = shadow_limit(light_ray);
    const Hit hit = host.tracer->intersect(from, to_light, static_cast<float>(state->distance),
                                           limit, exclusion_of(state));
    if (hit.object < 0) return 1;
    return shade_occluder(result, light_ray, hit, from, to_light,
                          static_cast<float>(state->distance));
}

// ---- light data and shading models ----

int mi_light_info(Tag tag, Vector3* origin, Vector3* direction, void** parameters) {
    record_call("mi_light_info", nullptr, tag);
    Host* host = current_host();
    const Light* light = host ? host->light(tag) : nullptr;
    if (!light) return 0;
    if (origin) *origin = light->directional ? Vector3{0, 0, 0} : light->position;
    if (direction) *direction = light->directional ? light->direction : Vector3{0, 0, 0};
    if (parameters) *parameters = light->shader ? light->shader->parameters() : nullptr;
    return 1;
}

Real mi_phong_specular(Real exponent, RenderState* state, Vector3* to_light) {
    record_call("mi_phong_specular", state, exponent, to_light);
    return static_cast<Real>(phong(exponent, state, to_light));
}

Real mi_blong_specular(Real exponent, RenderState* state, Vector3* to_light) {
    record_call("mi_blong_specular", state, exponent, to_light);
    return static_cast<Real>(blinn_phong(exponent, state, to_light));
}

#if SHADER_INTERFACE_NEWER
double mi_blinn_specular(double exponent, RenderState* state, Vector3* to_light) {
    record_call("mi_blinn_specular", state, exponent, to_light);
    return blinn_phong(exponent, state, to_light);
}
double mi_fresnel_reflection(RenderState* state, double ior_in, double ior_out) {
    record_call("mi_fresnel_reflection", state, ior_in, ior_out);
    return fresnel_for(state, ior_in, ior_out);
}
#else
// The older form, as MultiPatinae calls it: the direction to the light, the direction to the
// viewer, the normal, the exponent and the index of refraction. The Blinn-Phong factor of the
// newer form; the index does not dim it (an index of 1 keeps the highlight).
float mi_blinn_specular(Vector3* to_light, Vector3* to_viewer, Vector3* normal, float exponent,
                        float ior) {
    record_call("mi_blinn_specular", nullptr, to_light, to_viewer, normal, exponent, ior);
    if (!to_light || !to_viewer || !normal) return 0;
    const Vector3 n = normalized(*normal);
    if (dot(n, *to_light) <= 0 || dot(n, *to_viewer) <= 0) return 0;
    const float c = dot(normalized(normalized(*to_light) + normalized(*to_viewer)), n);
    return c > 0 ? std::pow(c, exponent) : 0.0f;
}
#endif

Real mi_fresnel(Real n1, Real n2, Real t1, Real t2) {
    return static_cast<Real>(fresnel_factor(n1, n2, t1, t2));
}

// The specular (Blinn-Phong) factor and the Fresnel factor of the view direction, as two
// outputs; 0 when the light is behind the surface.
int mi_fresnel_specular(float* specular, float* fresnel, Real exponent, RenderState* state,
                        Vector3* to_light, Real ior_in, Real ior_out) {
    record_call("mi_fresnel_specular", state, exponent, to_light, ior_in, ior_out);
    const bool in_front = dot(state->normal, *to_light) > 0;
    const double s = in_front ? blinn_phong(exponent, state, to_light) : 0.0;
    if (specular) *specular = static_cast<float>(s);
    if (fresnel) *fresnel = static_cast<float>(fresnel_for(state, ior_in, ior_out));
    return s > 0 ? 1 : 0;
}
