// The fake renderer host of the unit tests: the renderer functions the shader code under test
// calls, answering what the test set and recording every call with the state fields of interest.
// Built once per generation as a static library (fake_host_older, fake_host_newer) for tests that
// link shader code directly, and as a host module named as the standalone renderer's
// (fake_host_module, newer, with the base library's placement build) for tests that load a shader
// library and hand it the module's handle.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "records.h"

#define FAKE_HOST_EXPORT __attribute__((visibility("default")))

struct RendererCall {
    std::string name;
    Vector3 direction;    // the direction handed over, where there is one
    Vector3 point;        // the state's point at the call
    Tag outer_shader_tag; // state fields at the call
    Tag volume_tag;
    float ior_from, ior_to;
    int hit_ref_a;
    int refraction_depth;
    float scalar_a, scalar_b; // indices, transparency or exponent handed over
    Color color;              // energy or filter handed over
    Vector3 origin;           // an eye trace's origin
};

// The frame buffers of an output pass: colour, depth and label, row 0 at the bottom.
enum FakeBuffer { fake_color_buffer = 0, fake_depth_buffer = 1, fake_label_buffer = 2 };

struct FAKE_HOST_EXPORT FakeHost {
    std::vector<RendererCall> calls;
    std::vector<std::string> messages; // "mi_info: text", "mi_warning: ...", "mi_error: ..."

    // Textures: answer(texture, coordinate, texel out) -> found; none found without an answer.
    std::function<int(Tag, Vector3, Color*)> texture;
    int texture_width = 64, texture_height = 64;

    // The hit triangle, or none.
    bool has_triangle = true;
    Vector3 positions[3] = {};
    Vector3 texture_vectors[3] = {};

    // Lights: each light yields its number of samples of one colour, direction and cosine.
    std::map<Tag, int> light_samples;
    Color light_color = {1, 1, 1, 1};
    Vector3 light_direction = {0, 0, 1};
    float light_cosine = 1;
    float phong = 0, blong = 0;

    // Lights as mi_trace_light finds them, by tag; a tag not here sends no light. Every light
    // asked for is recorded, in order.
    struct ArrivingLight {
        Color color = {1, 1, 1, 1};
        Vector3 direction = {0, 0, 1}; // towards the light
        float cosine = 1;
    };
    std::map<Tag, ArrivingLight> arriving_lights;
    std::vector<Tag> traced_lights;
    // Called by mi_trace_light with the traced state and the light, before it answers: what a
    // volume on the light ray would do.
    std::function<void(RenderState*, Tag)> light_ray;
    // mi_light_info: each light's position and, for a directional light, its direction; a tag
    // not here is no light.
    struct LightPlace {
        Vector3 position = {0, 0, 0};
        Vector3 direction = {0, 0, 0};
    };
    std::map<Tag, LightPlace> light_places;
    float blinn = 0; // both generations' mi_blinn_specular

    // Object space is the internal space shifted by this; vectors are alike in both.
    Vector3 object_offset = {0, 0, 0};

    // mi_noise_3d: the answer for each point, and the points asked for.
    std::function<double(Vector3)> noise = [](Vector3) { return 0.5; };
    std::vector<Vector3> noise_points;

    // Blocks of mi_mem_allocate (zero-filled) and of mi_mem_release; with allocation_to_fail
    // set (below), that allocation or reallocation fails.
    int blocks_allocated = 0, blocks_released = 0;
    // Locks made by atomic_init (newer generation).
    int locks_made = 0;

    // Database: light-instance records and how many are pinned.
    std::map<Tag, LightInstanceRecord> records;
    int pinned = 0;

    // Directions and traces.
    Vector3 mirror_direction = {0, 1, 0};
    bool refraction_found = true;
    Vector3 refracted_direction = {0, 0, -1};
    int trace_result = 1;
    Color traced = {0, 0, 0, 0};
    // Or a scene for mi_trace_reflection: answer(colour out, state, direction) -> hit; used when
    // set, after the call is recorded.
    std::function<int(Color*, RenderState*, Vector3*)> reflection_scene;
    int shadow_result = 1;
    Color shadow_filter = {1, 1, 1, 1}; // what occluders let through
    Color segment_filter = {1, 1, 1, 1};
    Color irradiance = {0, 0, 0, 0};

    // Transforms: internal space to world space (camera space is internal space).
    std::function<Vector3(Vector3)> vector_to_world = [](Vector3 v) { return v; };
    Vector3 world_offset = {0, 0, 0}; // added to points taken to world space

    // Samples of mi_sample, in order; each sample's dimensions.
    std::vector<std::vector<double>> samples;
    // Eye traces: each gets the next answer of the list (the last one repeats).
    struct EyeTrace {
        int result;
        Color color;
    };
    std::vector<EyeTrace> eye_traces = {{1, {0, 0, 0, 0}}};

    // Or a scene for the eye traces of a lens shader: answer(state, origin, direction, colour
    // out) -> hit, writing the hit into the state as the renderer does; used when set.
    std::function<int(RenderState*, Vector3, Vector3, Color*)> eye_scene;

    // The numbers mi_random hands out in turn (then 0.5, older generation); the thread count
    // (get_no_threads too) and the running thread's number, and the renderer's memory blocks of
    // either generation: how many were asked for, which one fails (-1: none) and how many are live.
    std::vector<float> random_values;
    int random_drawn = 0;
    int threads = 1, thread_number = 0;
    int allocations = 0, allocation_to_fail = -1, live_blocks = 0;

    // Photons.
    int scatter_kind = 0;
    bool transmission_found = true;
    int photon_result = 7;

    // Attached parameters (older parameter rule): the value of the n-th evaluation.
    std::function<float(int)> attached_value;
    // Or, for an integer parameter, the whole number it evaluates to.
    std::function<int(int)> attached_integer;
    int evaluations = 0;

    // Output pass: the frame set by set_frame, and reads that fail on request.
    int frame_width = 0, frame_height = 0;
    std::vector<Color> colors;
    std::vector<float> depths;
    std::vector<unsigned> labels;
    bool reads_fail = false;
    int buffer_handles[3] = {};

    int count(const std::string& name) const;
    const RendererCall* first(const std::string& name) const;
    void set_frame(int width, int height);
    FrameBuffer buffer(FakeBuffer which) { return &buffer_handles[which]; }
};

// Calls and messages may come from several render threads; the lock guards both lists.
extern FAKE_HOST_EXPORT FakeHost fake_host;
extern FAKE_HOST_EXPORT std::mutex fake_host_lock;

// Back to a host with no answers, no calls and no messages.
FAKE_HOST_EXPORT void reset_fake_host();
FAKE_HOST_EXPORT std::vector<std::string> fake_host_messages();
FAKE_HOST_EXPORT void forget_fake_host_messages();
