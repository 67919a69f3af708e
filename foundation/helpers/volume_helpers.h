// The part of a ray inside a container, and the inside/outside test of container shaders.
#pragma once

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
