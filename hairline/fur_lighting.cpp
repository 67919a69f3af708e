#include "fur_lighting.h"

#include <algorithm>
#include <vector>

#include "fur_profile.h"
#include "vector_arithmetic.h"

namespace {

// A light matches the light ray when positions or directions differ by at most this (squared).
constexpr float light_match_limit = 0.001f;
// How far behind the shadow ray's origin a directional light's ray starts.
constexpr float directional_light_distance = 10000;
// The shadow caches' entry 0 before they are filled.
constexpr float unfilled_shadow = -1;

float squared_distance(Vector3 a, Vector3 b) {
    const Vector3 d = a - b;
    return dot(d, d);
}

// The fur's opacity between each light and point, into shadows: the light rays run the
// accumulating hit search, which leaves the opacity in the record.
void trace_shadow_cache(const FurCall& call, RenderState* copy, Vector3 point, float* shadows,
                        int count) {
    copy->hit_ref_b = 0;
    copy->hit_ref_a = 0;
    copy->point = point;
    for (int k = 0; k < count; ++k) {
        Color colour = {0, 0, 0, 0};
        Vector3 direction;
        float cosine;
        // A light ray that does not reach the fur leaves the record as it is.
        call.record->opacity = 0;
        mi_trace_light(&colour, &direction, &cosine, copy, fur_light(call, k));
        shadows[k] = call.record->opacity;
    }
}

// The entries of a hair's caches this call may read: the caches were made for the lights the
// instance init saw.
int cached_lights(const FurCall& call, const FurHair& hair) {
    if (!hair.root_shadow || !hair.tip_shadow) return 0;
    return std::min(fur_light_count(call), call.instance->shadow_count);
}

bool shadow_caches_filled(const FurCall& call, const FurHair& hair) {
    atomic_lock(&call.instance->cache_lock);
    const bool filled = hair.root_shadow[0] != unfilled_shadow;
    atomic_clear(&call.instance->cache_lock);
    return filled;
}

// The traces run without the lock: they re-enter furVol, which may wait for another fur's build
// whose sampling rays may in turn light this fur. Two threads that meet an unfilled hair at once
// trace the same values; the first to finish stores them.
void fill_shadow_caches(const FurCall& call, RenderState* copy, FurHair* hair) {
    const int count = cached_lights(call, *hair);
    if (count == 0 || shadow_caches_filled(call, *hair)) return;
    std::vector<float> root(static_cast<size_t>(count)), tip(static_cast<size_t>(count));
    trace_shadow_cache(call, copy, hair->points[0], root.data(), count);
    trace_shadow_cache(call, copy, hair->points[hair->segment_count], tip.data(), count);
    atomic_lock(&call.instance->cache_lock);
    if (hair->root_shadow[0] == unfilled_shadow) {
        std::copy(root.begin(), root.end(), hair->root_shadow);
        std::copy(tip.begin(), tip.end(), hair->tip_shadow);
    }
    atomic_clear(&call.instance->cache_lock);
}

} // namespace

int fur_light_count(const FurCall& call) {
    return call.light_storage ? std::max(call.copy.lights.count, 0) : 0;
}

Tag fur_light(const FurCall& call, int k) {
    return call.light_storage[call.copy.lights.start + k];
}

Color light_hair_hit(const FurCall& call, RenderState* copy, const FurHit& hit) {
    Color lit = hit.base_color;
    const int lights = fur_light_count(call);
    if (lights == 0) return lit;
    FurHair* hair = hit.hair;
    fill_shadow_caches(call, copy, hair);
    const int cached = cached_lights(call, *hair);

    copy->hit_ref_b = 0;
    copy->hit_ref_a = 0;
    copy->point = hit.point;
    copy->normal = hit.normal;
    call.record->mode = FUR_LIGHTING;
    const FurVolParams& p = call.copy;
    for (int k = 0; k < lights; ++k) {
        Color light = {0, 0, 0, 0};
        Vector3 to_light = {0, 0, 0};
        float cosine = 0;
        mi_trace_light(&light, &to_light, &cosine, copy, fur_light(call, k));
        float diffuse = dot(copy->normal, to_light);
        if (diffuse < 0) diffuse = -diffuse * p.backlight;
        diffuse = (diffuse - 1) * p.diffuse_falloff + 1;
        const float shadow =
            k < cached ? lerp_clamped(hair->root_shadow[k], hair->tip_shadow[k], hit.t) : 0;
        scale_rgb(&light, 1 - shadow);
        add_product_rgb(&lit, hit.diffuse_color, light, diffuse);
        if (p.use_specular) {
            copy->normal = hit.normal;
            const float phong =
                static_cast<float>(mi_phong_specular(p.specular_exponent, copy, &to_light));
            add_product_rgb(&lit, hit.specular_color, light, phong);
        }
    }
    lit.r = std::min(lit.r, 1.0f);
    lit.g = std::min(lit.g, 1.0f);
    lit.b = std::min(lit.b, 1.0f);
    return lit;
}

float fur_shadow_factor(FurCall& call, Vector3 origin, Vector3 light_origin,
                        Vector3 light_direction) {
    const int lights = fur_light_count(call);
    for (int k = 0; k < lights; ++k) {
        const Tag tag = fur_light(call, k);
        Vector3 position = {0, 0, 0}, direction = {0, 0, 0};
        mi_light_info(tag, &position, &direction, nullptr);
        // A light with a direction is directional, wherever it is said to stand.
        const bool directional = dot(direction, direction) > 0;
        const float difference =
            directional ? squared_distance(normalized_unless_zero(light_direction), direction)
                        : squared_distance(position, light_origin);
        if (difference > light_match_limit) continue;

        RenderState* copy = &call.state_copy;
        copy->hit_ref_b = 0;
        copy->hit_ref_a = 0;
        copy->point = origin;
        if (directional) copy->origin = origin - directional_light_distance * direction;
        Color colour = {0, 0, 0, 0};
        Vector3 to_light;
        float cosine;
        call.record->opacity = 0;
        mi_trace_light(&colour, &to_light, &cosine, copy, tag);
        return call.record->opacity;
    }
    return 0;
}

void attenuate_fur_shadow(FurCall& call) {
    const RenderState* light_ray = call.state;
    while (light_ray && light_ray->ray_type != RAY_LIGHT)
        light_ray = light_ray->parent;
    if (!light_ray) return; // no light to match: the light passes
    FurThreadRecord* record = call.record;
    record->mode = FUR_SHADOW_ACCUMULATION;
    const float factor =
        fur_shadow_factor(call, call.origin, light_ray->origin, light_ray->direction);
    record->mode = FUR_NORMAL;
    if (factor > 0) scale_rgb(call.result, std::max(1 - factor, 0.0f));
}
