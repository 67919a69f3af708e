// Built once per generation, like the code under test.
#include "mock_renderer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "renderer.h"

MockRenderer mock;

// Drops the recorded calls along with the answers, so pointers got from first() are dead
// afterwards.
void reset_mock() {
    mock = MockRenderer();
}

int MockRenderer::count(const std::string& name) const {
    int n = 0;
    for (const RendererCall& call : calls)
        n += call.name == name;
    return n;
}

// Gives null when no such call was made. The pointer leads into the vector of calls and may dangle
// once another call is recorded, so a test has to finish its renderer calls before holding on to
// it.
const RendererCall* MockRenderer::first(const std::string& name) const {
    for (const RendererCall& call : calls) {
        if (call.name == name) return &call;
    }
    return nullptr;
}

#if SHADER_INTERFACE_OLDER
// The type in which this generation passes and returns single numbers. The definitions below must
// agree with the prototypes in renderer.h, or they would define other functions than the ones
// called.
typedef float Scalar;
#else
typedef double Scalar;
#endif

namespace {

// Copies the state's fields at the time of the call, so later changes by the shader don't show.
// The reference leads to the stored entry for the caller to complete, and has to be used before
// the next record, which may move the vector.
RendererCall& record(const char* name, const RenderState* state,
                     const Vector3* direction = nullptr) {
    // Starts from zeros, so whatever a call doesn't hand over reads as 0 or an empty string.
    RendererCall call{};
    call.name = name;
    if (direction) call.direction = *direction;
    if (state) {
        call.point = state->point;
        call.outer_shader_tag = state->outer_shader_tag;
        call.volume_tag = state->volume_tag;
        call.ior_from = state->ior_from;
        call.ior_to = state->ior_to;
        call.hit_ref_a = state->hit_ref_a;
        call.refraction_depth = state->refraction_depth;
    }
    mock.calls.push_back(call);
    return mock.calls.back();
}

// The result is written even if trace_result is 0, so a test can tell whether a shader uses the
// colour of a trace that missed.
int traced(const char* name, Color* result, RenderState* state, Vector3* direction) {
    record(name, state, direction);
    *result = mock.traced;
    return mock.trace_result;
}

// Records the energy as it came in and leaves it unchanged.
int photon(const char* name, Color* energy, RenderState* state, Vector3* direction) {
    record(name, state, direction).color = *energy;
    return mock.photon_result;
}

} // namespace

int mi_lookup_color_texture(Color* result, RenderState* state, Tag texture, Vector3* coordinate) {
    // The tag is stored as a float, which is exact up to 2^24.
    record("lookup", state, coordinate).scalar_a = static_cast<float>(texture);
    // Without a texture function the look-up reports a miss and leaves the result as the caller
    // had it.
    return mock.texture ? mock.texture(texture, *coordinate, result) : 0;
}

int mi_tri_vectors(RenderState* state, int which, int space, Vector3** a, Vector3** b,
                   Vector3** c) {
    // 'p' chooses the positions and any other letter the texture vectors. The call is recorded
    // before the triangle check, so failed requests count too.
    record(which == 'p' ? "triangle_positions" : "triangle_textures", state).scalar_a =
        static_cast<float>(space);
    if (!mock.has_triangle) return 0;
    // The caller gets pointers to the mock's own arrays, so writing through them would change
    // later answers.
    Vector3* vectors = which == 'p' ? mock.positions : mock.texture_vectors;
    *a = &vectors[0], *b = &vectors[1], *c = &vectors[2];
    return 1;
}

int mi_sample_light(Color* color, Vector3* direction, float* cosine, RenderState* state, Tag light,
                    int* samples) {
    record("sample_light", state).scalar_a = static_cast<float>(light);
    // The caller's counter drives its loop and has to start at 0: a light with two samples answers
    // 1, 1, 0 and leaves three recorded calls. A light that was not set up is entered with 0
    // samples and yields none.
    if (*samples >= mock.light_samples[light]) return 0;
    ++*samples;
    *color = mock.light_color;
    *direction = mock.light_direction;
    *cosine = mock.light_cosine;
    return 1;
}

Scalar mi_phong_specular(Scalar exponent, RenderState* state, Vector3* direction) {
    record("phong", state, direction).scalar_a = static_cast<float>(exponent);
    return mock.phong;
}

Scalar mi_blong_specular(Scalar exponent, RenderState* state, Vector3* direction) {
    record("blong", state, direction).scalar_a = static_cast<float>(exponent);
    return mock.blong;
}

// A found record counts as one more pin and a missing one doesn't, so code that unpins after a
// null result drives the count below 0. Balanced use ends at 0.
void* mi_db_access(Tag tag) {
    auto found = mock.records.find(tag);
    if (found == mock.records.end()) return nullptr;
    ++mock.pinned;
    return &found->second;
}

// The tag is ignored: the count shows that pins balance overall, not that the right record was
// released.
void mi_db_unpin(Tag) {
    --mock.pinned;
}

void mi_reflection_dir(Vector3* direction, RenderState* state) {
    record("reflection_dir", state);
    *direction = mock.mirror_direction;
}

int mi_refraction_dir(Vector3* direction, RenderState* state, Scalar ior_in, Scalar ior_out) {
    RendererCall& call = record("refraction_dir", state);
    call.scalar_a = static_cast<float>(ior_in), call.scalar_b = static_cast<float>(ior_out);
    // When no refraction is found the direction keeps the caller's value, while the call with both
    // indices is still on record.
    if (!mock.refraction_found) return 0;
    *direction = mock.refracted_direction;
    return 1;
}

int mi_trace_reflection(Color* result, RenderState* state, Vector3* direction) {
    return traced("trace_reflection", result, state, direction);
}
int mi_trace_refraction(Color* result, RenderState* state, Vector3* direction) {
    return traced("trace_refraction", result, state, direction);
}
int mi_trace_environment(Color* result, RenderState* state, Vector3* direction) {
    return traced("trace_environment", result, state, direction);
}
int mi_trace_transparent(Color* result, RenderState* state) {
    return traced("trace_transparent", result, state, nullptr);
}

int mi_trace_shadow(Color* filter, RenderState* state) {
    record("trace_shadow", state).color = *filter;
    filter->r *= mock.shadow_filter.r;
    filter->g *= mock.shadow_filter.g;
    filter->b *= mock.shadow_filter.b;
    return mock.shadow_result;
}

int mi_trace_shadow_seg(Color* result, RenderState* state) {
    record("trace_shadow_seg", state).color = *result;
    result->r *= mock.segment_filter.r;
    result->g *= mock.segment_filter.g;
    result->b *= mock.segment_filter.b;
    return 1;
}

int mi_compute_irradiance(Color* result, RenderState* state) {
    record("irradiance", state);
    *result = mock.irradiance;
    return 1;
}

int mi_store_photon(Color* energy, RenderState* state) {
    record("store_photon", state).color = *energy;
    return 1;
}

int mi_choose_scatter_type(RenderState* state, Scalar transparency, Color* diffuse, Color* glossy,
                           Color* specular) {
    // Of the three colours just the diffuse one is kept for the test.
    RendererCall& call = record("choose_scatter", state);
    call.scalar_a = static_cast<float>(transparency);
    call.color = *diffuse;
    (void)glossy, (void)specular;
    return mock.scatter_kind;
}

int mi_reflection_dir_specular(Vector3* direction, RenderState* state) {
    record("reflection_dir_specular", state);
    *direction = mock.mirror_direction;
    return 1;
}
int mi_reflection_dir_diffuse(Vector3* direction, RenderState* state) {
    record("reflection_dir_diffuse", state);
    *direction = mock.mirror_direction;
    return 1;
}
int mi_transmission_dir_specular(Vector3* direction, RenderState* state, Scalar ior_in,
                                 Scalar ior_out) {
    RendererCall& call = record("transmission_dir_specular", state);
    call.scalar_a = static_cast<float>(ior_in), call.scalar_b = static_cast<float>(ior_out);
    // Has its own switch, apart from refraction_found, so photon transmission and ray refraction
    // can fail independently.
    if (!mock.transmission_found) return 0;
    *direction = mock.refracted_direction;
    return 1;
}
int mi_transmission_dir_diffuse(Vector3* direction, RenderState* state) {
    record("transmission_dir_diffuse", state);
    *direction = mock.refracted_direction;
    return 1;
}

int mi_photon_reflection_specular(Color* energy, RenderState* state, Vector3* direction) {
    return photon("photon_reflection_specular", energy, state, direction);
}
int mi_photon_reflection_diffuse(Color* energy, RenderState* state, Vector3* direction) {
    return photon("photon_reflection_diffuse", energy, state, direction);
}
int mi_photon_transmission_specular(Color* energy, RenderState* state, Vector3* direction) {
    return photon("photon_transmission_specular", energy, state, direction);
}
int mi_photon_transmission_diffuse(Color* energy, RenderState* state, Vector3* direction) {
    return photon("photon_transmission_diffuse", energy, state, direction);
}
int mi_photon_transparent(Color* energy, RenderState* state) {
    return photon("photon_transparent", energy, state, nullptr);
}

// The input is recorded before the output is written, so both may be the same vector.
void mi_vector_to_world(RenderState* state, Vector3* out, Vector3* in) {
    record("vector_to_world", state, in);
    *out = mock.vector_to_world(*in);
}
// Adds world_offset, which vector_to_world leaves out, so a test can tell a point from a vector
// taken to world space. The point is recorded in the direction field.
void mi_point_to_world(RenderState* state, Vector3* out, Vector3* in) {
    record("point_to_world", state, in);
    const Vector3 p = mock.vector_to_world(*in);
    *out = {p.x + mock.world_offset.x, p.y + mock.world_offset.y, p.z + mock.world_offset.z};
}
void mi_point_to_camera(RenderState* state, Vector3* out, Vector3* in) {
    record("point_to_camera", state, in);
    *out = *in;
}
void mi_vector_to_camera(RenderState* state, Vector3* out, Vector3* in) {
    record("vector_to_camera", state, in);
    *out = *in;
}
void mi_point_from_camera(RenderState* state, Vector3* out, Vector3* in) {
    record("point_from_camera", state, in);
    *out = *in;
}
void mi_vector_from_camera(RenderState* state, Vector3* out, Vector3* in) {
    record("vector_from_camera", state, in);
    *out = *in;
}

// Ends when the list of samples is used up, not at *count, which is just recorded. With the single
// sample {0.25} and dimension 2 the first call fills 0.25 and 0 and returns 1; the second returns
// 0 and leaves result alone.
int mi_sample(double* result, int* counter, RenderState* state, int dimension, int* count) {
    record("sample", state).scalar_a = static_cast<float>(*count);
    mock.calls.back().scalar_b = static_cast<float>(dimension);
    if (*counter >= static_cast<int>(mock.samples.size())) return 0;
    const std::vector<double>& sample = mock.samples[*counter];
    for (int d = 0; d < dimension; ++d)
        result[d] = d < static_cast<int>(sample.size()) ? sample[d] : 0;
    ++*counter;
    return 1;
}

int mi_trace_eye(Color* result, RenderState* state, Vector3* origin, Vector3* direction) {
    RendererCall& call = record("trace_eye", state, direction);
    call.origin = *origin;
    call.color = *result; // what the result held before the trace
    // The current trace is already recorded, so the count is at least 1. With two answers, traces
    // 1, 2 and 3 take indices 0, 1 and 1. The list must hold at least one answer, or the index
    // would wrap below 0.
    const size_t traces = static_cast<size_t>(mock.count("trace_eye"));
    const MockRenderer::EyeTrace& answer =
        mock.eye_traces[std::min(traces, mock.eye_traces.size()) - 1];
    *result = answer.color;
    return answer.result;
}

void mi_error(const char* format, ...) {
    // Longer messages are cut to 1023 characters.
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    record("error", nullptr).text = text;
}
