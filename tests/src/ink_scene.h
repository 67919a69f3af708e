// The pen-and-ink shaders' scene on the fake host: what a ray sees is a function of the raster
// position its direction points at; a surface that carries the probe runs inkTexture inside the
// trace, as a material's texture layer would. Every trace is kept with the exchange code before
// and after it.
#pragma once

#include <functional>
#include <vector>

#include "KX_Ink.h"
#include "fake_host.h"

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
    bool textured = false;             // the surface carries the probe
    InkTextureParams* probe = nullptr; // its own probe instead of the scene's
    Vector3 texture_coord{0, 0, 0};
};

struct RecordedTrace {
    Vector3 origin, direction;
    float raster_x, raster_y; // where the direction meets the raster
    int code_before, code_after;
};

struct InkScene {
    CameraRecord camera{1, 1, 1, 64, 64, 0, 0}; // focal length, aperture, aspect, 64 x 64
    std::function<FakeHit(float raster_x, float raster_y)> sees;
    InkTextureParams* probe = nullptr; // runs on textured hits
    // A second inkCamera further down the lens chain: it gets every eye ray of the first one,
    // and the first one sees its centre ray's hit, as the renderer hands it back.
    InkCameraParams* inner_lens = nullptr;
    std::vector<RecordedTrace> traces;
};

extern InkScene ink_scene;

// A fresh fake host whose eye rays look into ink_scene.
void reset_ink_scene();

// A top-level state at a raster position, shaded by a shader record without attachments.
RenderState eye_state(float raster_x, float raster_y);

// The error messages the shaders gave.
int error_count();
