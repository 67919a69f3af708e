// Texture layering that also captures chosen layers as masks.
#pragma once

#include "records.h"

// The capture preset: no captured alpha or intensity reaches it.
constexpr float uncaptured_mask_value = 1.001f;

// The capture position of a layer numbered from 1; a number below 1 matches no layer.
inline int layer_position(int layer_number) {
    return layer_number >= 1 ? layer_number - 1 : -1;
}

void mtl_textures_masked(RenderState* state, MaterialParams* copy, MaterialParams* block,
                         Vector3* normal, float* normal_dot_dir, float* capture_values,
                         int* capture_layers, int* capture_factors, int slot_count,
                         int capture_alpha);

double capture_texture_mask(int layer_position, double blend, float* capture_values,
                            int* capture_layers, int* capture_factors, Color* texel, int slot_count,
                            int capture_alpha);
