// The line every shader prints when the renderer starts it: its name, the module (category) it
// belongs to and its version. Written once for every library and both generations.
#pragma once

#include "renderer.h"

// The modules a shader's start-up line names.
inline constexpr const char* material_shaders_module = "MATERIAL_SHADERS";
inline constexpr const char* texture2d_shaders_module = "TEXTURE2D_SHADERS";
inline constexpr const char* output_shaders_module = "OUTPUT_SHADERS";
inline constexpr const char* camera_shaders_module = "CAMERA_SHADERS";
inline constexpr const char* volume_shaders_module = "VOLUME_SHADERS";

struct ShaderIdentity {
    const char* name;
    const char* module;
    const char* version;
};

inline void print_start_up_line(const ShaderIdentity& shader) {
    mi_info("Name: %s, Module: %s, Version: %s\n", shader.name, shader.module, shader.version);
}

// What a shader's init does when called without a block: the start-up line, and with
// instance_inits the request for an init per instance (otherwise the request is left as it is).
inline void start_up_shader(const ShaderIdentity& shader, int* init_request, bool instance_inits) {
    print_start_up_line(shader);
    if (instance_inits && init_request) *init_request = 1;
}
