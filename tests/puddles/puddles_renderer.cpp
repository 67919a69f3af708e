/*
 * Supplies the host calls these tests need from one global object: the last message is stored
 * there, and texture sizes and attached values are read from it, so a test sets it up first.
 */
#include "puddles_renderer.h"

#include <cstdarg>
#include <cstdio>

#include "renderer.h"

PuddlesRenderer puddles_renderer;

void mi_info(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    puddles_renderer.last_info = text;
}

// Object space is the internal space here.
void mi_point_to_object(RenderState*, Vector3* out, Vector3* in) {
    *out = *in;
}

int mi_texture_info(Tag, int* width, int* height, void**) {
    *width = puddles_renderer.texture_width;
    *height = puddles_renderer.texture_height;
    return 1;
}

// The result lives in thread-local storage so the pointer outlasts the call; the next evaluation
// on that thread may overwrite it.
void* mi_phen_eval(RenderState*, void*) {
    static thread_local float value;
    static thread_local int integer;
    const int n = puddles_renderer.evaluations++;
    if (puddles_renderer.attached_integer) {
        integer = puddles_renderer.attached_integer(n);
        return &integer;
    }
    value = puddles_renderer.attached_value(n);
    return &value;
}
