// The part of a ray inside a container and the inside/outside test of container shaders.
#include <cmath>

#include "records.h"
#include "volume_helpers.h"
#include "vector_arithmetic.h"

namespace {

// Reflected rays are missing here but added in counts_as_passage: they count for the inside test,
// yet cannot supply the start of a segment.
bool reaches_surface_start(int ray_type) {
    return ray_type == RAY_EYE || ray_type == RAY_TRANSPARENT || ray_type == RAY_REFRACT ||
           ray_type == RAY_SHADOW;
}

bool counts_as_passage(int ray_type) {
    return reaches_surface_start(ray_type) || ray_type == RAY_REFLECT;
}

bool same_point(const Vector3& a, const Vector3& b) {
    // The tolerance is absolute and applies to each axis separately.
    constexpr float close = 0.0001f;
    return std::fabs(a.x - b.x) < close && std::fabs(a.y - b.y) < close &&
           std::fabs(a.z - b.z) < close;
}

} // namespace

RenderState* volume_ray_segment(RenderState* state, RaySegment* segment, Tag container) {
    segment->start = &state->origin;
    segment->end = &state->point;
    if (same_point(state->point, state->origin)) {
        // The ray starts on the surface it hit: the segment runs from where the path came from.
        for (RenderState* s = state->parent; s; s = s->parent) {
            if (reaches_surface_start(s->ray_type)) {
                segment->start = &s->origin;
                segment->end = &state->origin;
                break;
            }
        }
        return state;
    }
    RenderState* parent = state->parent;
    if (parent && parent->instance_tag != state->instance_tag && state->instance_tag != container) {
        float x = dot(parent->direction, parent->normal);
        if (!parent->back_side) x = -x;
        if (x < 0) {
            segment->start = &parent->origin;
            segment->end = &parent->point;
        }
        // The parent is returned whether or not the segment was switched to its points.
        return parent;
    }
    return state;
}

void volume_refraction_index(RenderState* state, MaterialParams* block, float* ior_in,
                             float* ior_out, VolumeSlotFunction slot, void* slot_argument) {
    // Counts this hit and the earlier ones on the same shader along the parent chain. An eye ray's
    // first hit gives 1 and enters; the refracted ray it spawns gives 2 at its next hit on that
    // shader and leaves.
    int count = counts_as_passage(state->ray_type) ? 1 : 0;
    RenderState* entry = nullptr;
    for (RenderState* s = state->parent; s; s = s->parent) {
        if (counts_as_passage(s->ray_type) && s->current_shader == state->current_shader) {
            ++count;
            if (!entry) entry = s;
        }
    }
    if (count % 2 == 1) { // entering
        *ior_out = block->ior;
        *ior_in = state->parent && state->parent->ior_to != 0 ? state->parent->ior_to : 1.0f;
        // Must come before the slot is filled, because the slot copies this tag. Both are written
        // only while they are 0, so an earlier value stays.
        if (state->refraction_volume_tag == 0) state->refraction_volume_tag = state->volume_tag;
        if (int* volume_slot = slot ? slot(state, slot_argument) : nullptr) {
            if (*volume_slot == 0) *volume_slot = static_cast<int>(state->refraction_volume_tag);
        }
    } else { // leaving
        *ior_in = block->ior;
        *ior_out = entry && entry->ior_from != 0 ? entry->ior_from : 1.0f;
        state->refraction_volume_tag = entry ? entry->volume_tag : state->camera->camera_volume;
    }
    // Stored in the state too, since hits further along the path read these fields through their
    // parent chain.
    state->ior_from = *ior_in;
    state->ior_to = *ior_out;
}
