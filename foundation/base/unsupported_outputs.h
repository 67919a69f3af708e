// Output shaders of the base library that this library does not provide: each says so.
#pragma once

#include "export.h"
#include "records.h"

SHADER_EXPORT int out_raisedcosine(OutputState* state, void* params);
SHADER_EXPORT int out_underlay(OutputState* state, void* params);
SHADER_EXPORT int out_overlay(OutputState* state, void* params);
SHADER_EXPORT int out_raisedcosine_version();
SHADER_EXPORT int out_underlay_version();
SHADER_EXPORT int out_overlay_version();
