// Shading helpers for materials whose standard pipeline steps do not fit: the part of a ray
// inside a container, inside/outside tests, reflection and refraction traced from a point the
// caller chose, and texture layering that captures chosen layers as masks.
#pragma once

#include "bump_basis.h"
#include "records.h"

// Start and end point of the part of the ray inside a container; both point into render states.
struct RaySegment {
    Vector3* start;
    Vector3* end;
};

// Returns the state whose data the caller should use.
RenderState* volume_ray_segment(RenderState* state, RaySegment* segment, Tag container);

// Returns the address of an int slot in the caller's record, or null.
typedef int* (*VolumeSlotFunction)(RenderState* state, void* argument);

void volume_refraction_index(RenderState* state, MaterialParams* block, float* ior_in,
                             float* ior_out, VolumeSlotFunction slot, void* slot_argument);

// Snell's law with the ratio second / first; 0 when there is no refracted direction.
int refract_direction(Vector3* direction, RenderState* state, float first, float second);

void trace_mtl_refraction(Color* result, RenderState* state, MaterialParams* material, double first,
                          double second);
void trace_mtl_reflection(Color* result, RenderState* state, MaterialParams* material);

// The capture preset: no captured alpha or intensity reaches it.
constexpr float uncaptured_mask_value = 1.001f;

void mtl_textures_masked(RenderState* state, MaterialParams* copy, MaterialParams* block,
                         Vector3* normal, float* normal_dot_dir, float* capture_values,
                         int* capture_layers, int* capture_factors, int slot_count,
                         int capture_alpha);

double capture_texture_mask(int layer_position, double blend, float* capture_values,
                            int* capture_layers, int* capture_factors, Color* texel, int slot_count,
                            int capture_alpha);
