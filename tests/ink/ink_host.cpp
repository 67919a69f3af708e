/*
 * Answers the renderer calls of the ink shaders from the global ink_host, which a test fills
 * beforehand and reads afterwards. eye_state builds the state a camera shader starts from;
 * mi_trace_eye turns a direction back into a raster position, asks the scene there and runs the
 * probe on textured hits. Settings, counters and recorded traces share that one unguarded global,
 * so reset_ink_host has to come before a test's own settings.
 */
#include "ink_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "renderer.h"
#include "vector_arithmetic.h"

InkHost ink_host;

namespace {
ShaderRecord plain_shader{1, 0};

int exchange_code() {
    const InkExchangeEntry* entry = ink_exchange_entry();
    return entry ? entry->code : 0;
}
} // namespace

// Assigns in place, so a state's pointer to ink_host.camera stays valid and sees the default
// camera again.
void reset_ink_host() {
    ink_host = InkHost();
}

RenderState eye_state(float raster_x, float raster_y) {
    RenderState state{};
    state.camera = &ink_host.camera;
    state.raster_x = raster_x;
    state.raster_y = raster_y;
    state.current_shader = &plain_shader;
    state.ray_type = RAY_EYE;
    const CameraRecord& c = ink_host.camera;
    // With the default camera, raster (48, 32) gives (48 / 64 - 0.5) * 1 = 0.25, so (0.25, 0, -1)
    // before normalizing.
    state.direction = normalized_unless_zero(
        {(raster_x / c.x_resolution - 0.5f) * c.aperture,
         (raster_y / c.y_resolution - 0.5f) * c.aperture / c.aspect, -c.focal_length});
    return state;
}

int mi_trace_eye(Color* result, RenderState* state, Vector3* origin, Vector3* direction) {
    const CameraRecord& c = ink_host.camera;
    const Vector3 d = *direction;
    RecordedTrace trace{*origin, d, 0, 0, exchange_code(), 0};
    // Undoes the mapping of eye_state. Dividing by -d.z cancels the vector's length, so (0.25, 0,
    // -1) leads back to 48 whether normalized or not; d.z must not be 0.
    trace.raster_x = (d.x / -d.z * c.focal_length / c.aperture + 0.5f) * c.x_resolution;
    trace.raster_y = (d.y / -d.z * c.focal_length * c.aspect / c.aperture + 0.5f) * c.y_resolution;
    const FakeHit hit = ink_host.scene ? ink_host.scene(trace.raster_x, trace.raster_y) : FakeHit{};
    state->instance_tag = hit.instance;
    state->distance = hit.distance;
    state->normal = hit.normal;
    state->point = *origin + d * static_cast<float>(hit.distance);
    *result = hit.instance ? hit.colour : Color{0, 0, 0, 0};
    if (hit.instance && hit.textured && ink_host.probe) {
        // The probe gets a copy whose parent is the tracing state, so what it writes to its own
        // state stays out of the caller's.
        RenderState surface = *state;
        surface.parent = state;
        surface.ray_type = RAY_EYE;
        surface.texture_coord = hit.texture_coord;
        Color ignored{};
        inkTexture(&ignored, &surface, ink_host.probe);
    }
    trace.code_after = exchange_code();
    ink_host.traces.push_back(trace);
    return hit.instance != 0;
}

void mi_vector_to_camera(RenderState*, Vector3* out, Vector3* in) {
    *out = *in;
}

int mi_lookup_color_texture(Color* colour, RenderState*, Tag texture, Vector3* coordinate) {
    ink_host.looked_up.push_back(*coordinate);
    return ink_host.texture ? ink_host.texture(colour, texture, *coordinate) : 0;
}

float mi_random() {
    // Draws past the scripted values give 0.5 and still count in random_drawn.
    const int k = ink_host.random_drawn++;
    return k < static_cast<int>(ink_host.random_values.size()) ? ink_host.random_values[k] : 0.5f;
}

int mi_par_nthreads() {
    return ink_host.threads;
}

int mi_par_localvpu() {
    return ink_host.thread_number;
}

void* mi_mem_int_allocate(const char*, int, int size) {
    // The index counts from 0, so 0 fails the first allocation and -1 matches none. A failed one
    // leaves live_blocks alone.
    if (ink_host.allocations++ == ink_host.allocation_to_fail) return nullptr;
    ++ink_host.live_blocks;
    return std::calloc(1, static_cast<size_t>(size));
}

void mi_mem_int_release(const char*, int, void* block) {
    if (block) --ink_host.live_blocks;
    std::free(block);
}

void* mi_phen_eval(RenderState*, void* parameter) {
    return parameter;
}

void mi_info(const char*, ...) {}

void mi_error(const char* format, ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    ink_host.errors.push_back(text);
}
