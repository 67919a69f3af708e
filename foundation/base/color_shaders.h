// The base colour shaders: an image texture through the placement block, and the vertex colours
// carried in texture coordinates.
#pragma once

#include "export.h"
#include "records.h"

struct SoftVertexColorAlpha2Params {
    int alpha_space; // the alpha comes from texture space alpha_space + 1
};

SHADER_EXPORT int soft_color(Color* result, RenderState* state, TexturePlacement* params);
SHADER_EXPORT int soft_vertex_color(Color* result, RenderState* state, void* params);
SHADER_EXPORT int soft_vertex_color_alpha(Color* result, RenderState* state, void* params);
SHADER_EXPORT int soft_vertex_color_alpha2(Color* result, RenderState* state,
                                           SoftVertexColorAlpha2Params* params);

SHADER_EXPORT int soft_color_version();
SHADER_EXPORT int soft_vertex_color_version();
SHADER_EXPORT int soft_vertex_color_alpha_version();
