// What the output-shader tests ask of their host module: frame buffers they fill and read, reads
// that can be made to fail, and the messages the shaders printed.
#pragma once

#include "basic_types.h"

#define HOST_EXPORT extern "C" __attribute__((visibility("default")))

enum HostBuffer { host_color_buffer = 0, host_depth_buffer = 1, host_label_buffer = 2 };

typedef void (*HostSetFrame)(int width, int height);
typedef void* (*HostBufferHandle)(int which);
typedef Color* (*HostColors)();
typedef float* (*HostDepths)();
typedef unsigned* (*HostLabels)();
typedef void (*HostFailReads)(int fail);
typedef int (*HostMessageCount)();
typedef const char* (*HostMessage)(int index);
typedef void (*HostClearMessages)();
