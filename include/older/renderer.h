// The renderer functions that older-interface shaders call. In Skinworks these names are its
// exported forwarders; in the older host module they are the renderer itself.
#pragma once

#include "records.h"

// A renderer lock.
typedef void* RendererLock;

// Exported on both sides: Skinworks exports its forwarders under these names.
#define RENDERER_FUNCTION extern "C" __attribute__((visibility("default")))

#define PLAIN(result, name, ...) RENDERER_FUNCTION result name(__VA_ARGS__);
#define NO_PARAMS(result, name) RENDERER_FUNCTION result name();
#define MESSAGE(name)                                                                              \
    RENDERER_FUNCTION void name(const char* format, ...) __attribute__((format(printf, 1, 2)));
#define CODED_MESSAGE(name)                                                                        \
    RENDERER_FUNCTION void name(int code, const char* format, ...)                                 \
        __attribute__((format(printf, 2, 3)));
#define QUERY(name)                                                                                \
    RENDERER_FUNCTION int name(int code, RenderState* state, Tag tag, void* result, ...);
#include "renderer_functions.def"
#undef PLAIN
#undef NO_PARAMS
#undef MESSAGE
#undef CODED_MESSAGE
#undef QUERY
