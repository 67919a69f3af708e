/*
 * Stands in for the renderer's eye rays in the lens tests. A traced direction is turned back into
 * a raster position, the test's sees function says what lies there, and the hit is written to the
 * caller's state. A textured hit also runs the probe's inkTexture, and the exchange code is
 * recorded before and after.
 */
#include "ink_scene.h"

#include "vector_arithmetic.h"

InkScene ink_scene;

namespace {

ShaderRecord plain_shader{1, 0};
bool inside_inner_lens = false;

int exchange_code() {
    const InkExchangeEntry* entry = ink_exchange_entry();
    return entry ? entry->code : 0;
}

int trace_eye(RenderState* state, Vector3 origin, Vector3 d, Color* result) {
    const CameraRecord& c = ink_scene.camera;
    RecordedTrace trace{origin, d, 0, 0, exchange_code(), 0};
    // Inverse of the mapping in eye_state; dividing by -d.z cancels the vector's length, so d.z
    // must be negative. The direction (0, 0, -1) lands at half the resolution.
    trace.raster_x = (d.x / -d.z * c.focal_length / c.aperture + 0.5f) * c.x_resolution;
    trace.raster_y = (d.y / -d.z * c.focal_length * c.aspect / c.aperture + 0.5f) * c.y_resolution;
    const FakeHit hit = ink_scene.sees ? ink_scene.sees(trace.raster_x, trace.raster_y) : FakeHit{};
    // The inner lens's own rays come back through here; the flag makes them see the scene instead
    // of entering that lens again.
    const bool handed_on = ink_scene.inner_lens && !inside_inner_lens;
    if (handed_on) {
        inside_inner_lens = true;
        RenderState lens_state = eye_state(trace.raster_x, trace.raster_y);
        lens_state.origin = origin;
        lens_state.parent = state;
        inkCamera(result, &lens_state, ink_scene.inner_lens);
        inside_inner_lens = false;
    } else {
        *result = hit.instance ? hit.colour : Color{0, 0, 0, 0};
    }
    state->instance_tag = hit.instance;
    state->distance = hit.distance;
    state->normal = hit.normal;
    state->point = origin + d * static_cast<float>(hit.distance);
    InkTextureParams* probe = hit.probe ? hit.probe : ink_scene.probe;
    // A handed-on ray had its probe run by the inner lens's traces.
    if (!handed_on && hit.instance && hit.textured && probe) {
        RenderState surface = *state;
        surface.parent = state;
        surface.ray_type = RAY_EYE;
        surface.texture_coord = hit.texture_coord;
        Color ignored{};
        inkTexture(&ignored, &surface, probe);
    }
    trace.code_after = exchange_code();
    // Appended after shading, so an inner lens's rays precede the ray that caused them.
    ink_scene.traces.push_back(trace);
    return hit.instance != 0;
}

} // namespace

void reset_ink_scene() {
    reset_fake_host();
    ink_scene = InkScene();
    fake_host.eye_scene = trace_eye;
}

RenderState eye_state(float raster_x, float raster_y) {
    RenderState state{};
    state.camera = &ink_scene.camera;
    state.raster_x = raster_x;
    state.raster_y = raster_y;
    state.current_shader = &plain_shader;
    state.ray_type = RAY_EYE;
    const CameraRecord& c = ink_scene.camera;
    state.direction = normalized_unless_zero(
        {(raster_x / c.x_resolution - 0.5f) * c.aperture,
         (raster_y / c.y_resolution - 0.5f) * c.aperture / c.aspect, -c.focal_length});
    return state;
}

int error_count() {
    int n = 0;
    // rfind from position 0 matches only at the start of the message.
    for (const std::string& m : fake_host_messages())
        n += m.rfind("mi_error: ", 0) == 0;
    return n;
}
