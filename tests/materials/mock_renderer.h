// A stand-in for the renderer functions the material code calls: answers are set by the test,
// and every call is recorded with the state fields of interest at the time of the call.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "records.h"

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
    std::string text;         // a message
};

struct MockRenderer {
    std::vector<RendererCall> calls;

    // Textures: answer(texture, coordinate, texel out) -> found.
    std::function<int(Tag, Vector3, Color*)> texture;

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

    // Database: light-instance records and how many are pinned.
    std::map<Tag, LightInstanceRecord> records;
    int pinned = 0;

    // Directions and traces.
    Vector3 mirror_direction = {0, 1, 0};
    bool refraction_found = true;
    Vector3 refracted_direction = {0, 0, -1};
    int trace_result = 1;
    Color traced = {0, 0, 0, 0};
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

    // Photons.
    int scatter_kind = 0;
    bool transmission_found = true;
    int photon_result = 7;

    int count(const std::string& name) const;
    const RendererCall* first(const std::string& name) const;
};

extern MockRenderer mock;

void reset_mock();
