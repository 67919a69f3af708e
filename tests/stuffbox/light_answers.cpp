/*
 * Stubs for renderer functions around one global record: a test fills it, runs shader code, then
 * reads back the traced lights, noise points, block counts and messages. The record outlives a
 * test, so reset_answers must run between tests.
 */
#include "light_answers.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "renderer.h"

StuffboxAnswers answers;

void reset_answers() {
    answers = StuffboxAnswers();
}

int mi_trace_light(Color* color, Vector3* direction, float* cosine, RenderState*, Tag light) {
    // Logged before the lookup, so a light that does not arrive is listed too; its outputs stay
    // untouched.
    answers.traced_lights.push_back(light);
    auto found = answers.lights.find(light);
    if (found == answers.lights.end()) return 0;
    *color = found->second.color;
    *direction = found->second.direction;
    *cosine = found->second.cosine;
    return 1;
}

void mi_point_to_object(RenderState*, Vector3* out, Vector3* in) {
    const Vector3 p = *in;
    *out = {p.x + answers.object_offset.x, p.y + answers.object_offset.y,
            p.z + answers.object_offset.z};
}

void mi_vector_from_object(RenderState*, Vector3* out, Vector3* in) {
    *out = *in;
}

double mi_noise_3d(Vector3* p) {
    answers.noise_points.push_back(*p);
    return answers.noise(*p);
}

double mi_blinn_specular(double, RenderState*, Vector3*) {
    return answers.blinn;
}

void* mi_mem_allocate(int size) {
    ++answers.blocks_allocated;
    return std::calloc(1, static_cast<size_t>(size));
}

void mi_mem_release(void* block) {
    // Counts a null block as well, though free ignores it.
    ++answers.blocks_released;
    std::free(block);
}

void mi_info(const char* format, ...) {
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    // Cuts a message after 1023 characters, leaving room for the terminator.
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    answers.info_lines.push_back(line);
}
