// The start-up line every output shader prints on each call.
#pragma once

#include "renderer.h"

inline void print_shader_banner(const char* module, const char* version) {
    mi_info("Name: %s, Module: %s, Version: %s\n", module, "OUTPUT_SHADERS", version);
}
