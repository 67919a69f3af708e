// The renderer functions that newer-interface shaders call. In Panelmark, Stuffbox and Hairline
// these names are the library's own forwarders; in a host module they are the renderer itself.
#pragma once

#include "records.h"

// A renderer lock; furVol keeps two per instance.
typedef void* RendererLock;

#ifdef RENDERER_HOST_MODULE
#define RENDERER_FUNCTION extern "C" __attribute__((visibility("default")))
#else
#define RENDERER_FUNCTION extern "C"
#endif

#define PLAIN(result, name, ...) RENDERER_FUNCTION result name(__VA_ARGS__);
#define NO_PARAMS(result, name) RENDERER_FUNCTION result name();
#define MESSAGE(name)                                                                              \
    RENDERER_FUNCTION void name(const char* format, ...) __attribute__((format(printf, 1, 2)));
#include "renderer_functions.def"
#undef PLAIN
#undef NO_PARAMS
#undef MESSAGE

// Names the base library of the host provides besides those the binding forwards.
RENDERER_FUNCTION double mi_blong_specular(double exponent, RenderState* state, Vector3* dir);
