// Marks the names a library exports; everything else stays hidden.
#pragma once

#define SHADER_EXPORT extern "C" __attribute__((visibility("default")))
