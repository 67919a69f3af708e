// A fake older renderer for the pen-and-ink shaders: a scene given as a function of the ray, a
// surface probe (inkTexture) run inside each trace that hits a textured surface, scripted random
// numbers and allocations that can be made to fail. Every trace is recorded with the exchange
// code before and after it and the raster position its direction points at.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "KX_Ink.h"

extern "C" {
int inkCamera(Color* result, RenderState* state, InkCameraParams* params);
void inkCamera_init(RenderState* state, InkCameraParams* params, int* init_request);
void inkCamera_exit(RenderState* state, InkCameraParams* params);
int inkTexture(Color* result, RenderState* state, InkTextureParams* params);
}

// What one ray sees.
struct FakeHit {
    Tag instance = 0; // 0: nothing
    double distance = 0;
    Vector3 normal{0, 0, 1};
    Color colour{0, 0, 0, 1};
    bool textured = false;      // the surface carries the probe
    Vector3 texture_coord{0, 0, 0};
};

struct RecordedTrace {
    Vector3 origin, direction;
    float raster_x, raster_y; // where the direction meets the raster
    int code_before, code_after;
};

struct InkHost {
    CameraRecord camera{1, 1, 1, 64, 64, 0, 0}; // focal length, aperture, aspect, 64 x 64
    std::function<FakeHit(float raster_x, float raster_y)> scene;
    InkTextureParams* probe = nullptr; // runs on textured hits
    std::vector<RecordedTrace> traces;
    std::vector<float> random_values;
    int random_drawn = 0;
    int threads = 1, thread_number = 0;
    int allocation_to_fail = -1; // index among the allocations, -1: none
    int allocations = 0, live_blocks = 0;
    std::vector<std::string> errors;
    std::function<int(Color*, Tag, Vector3)> texture; // look-ups of the paper texture
    std::vector<Vector3> looked_up;
};

extern InkHost ink_host;

void reset_ink_host();

// A top-level state at a raster position, shaded by a shader record without attachments.
RenderState eye_state(float raster_x, float raster_y);
