// furVol: the volume shader of a fur's container. Its prologue finds the instance and builds it
// once (fur_build.h); the rendering draws, lights and composites the hairs the ray meets.
#pragma once

#include "fur_records.h"

// What a furVol call hands its rendering once the prologue has passed.
struct FurCall {
    Color* result;
    RenderState* state;     // the renderer's state of the ray
    RenderState state_copy; // the prologue's copy, for traces that must not change the ray's state
    FurVolParams copy;      // the clamped parameters
    Tag* light_storage;     // light k is light_storage[copy.lights.start + k]
    FurInstance* instance;  // built
    FurThreadRecord* record; // this thread's
    Vector3 origin, end;    // the state's origin and point as the call found them
};

// The rendering after the prologue; returns 1.
int render_fur(FurCall& call);
