// The look-ups around a point of the material's mask layer, shared by Puddles' bump and Wet's
// film tilt: the layer found by its 1-based number with one texel as the step, the solid texture
// moved along x, y and z, and the 2D coordinate stepped along u or v (backwards at the edge).
#pragma once

#include "records.h"

struct MaskLayer {
    const TextureLayer* layer; // null: the material has no layer of that number
    float du, dv;              // one texel of its texture, 0.1 when its size is unknown
};

// Layer number (1-based) of the block's texture layers.
MaskLayer find_mask_layer(MaterialParams* block, int layer_number);

float intensity(const Color& c);

// Solid texture: the intensity at the state's point, and at the point moved by du along x, by dv
// along y and by dv along z (each move undone after its look-up).
struct SolidSteps {
    float at_point;
    float moved[3];
};
SolidSteps solid_steps(RenderState* state, const MaskLayer& mask);

// 2D texture: one step from the layer's texture coordinate along u (or v): forwards while that
// stays below 1, otherwise backwards (sign -1) when the layer has no edge step, else by the edge
// step. A look-up that fails leaves the intensity 0.
struct TextureStep {
    bool found;
    float intensity;
    float sign;
};
TextureStep texture_step(RenderState* state, const MaskLayer& mask, bool along_u);

// The layer's intensity at its texture coordinate, 0 when the look-up fails.
float intensity_at_coordinate(RenderState* state, const MaskLayer& mask);

// Normalises the state's normal (unless it is 0) and sets normal_dot_dir from it.
void finish_bump(RenderState* state);
