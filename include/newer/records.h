// Records of the newer renderer interface (Panelmark, Stuffbox, Hairline).
#pragma once

#include "basic_types.h"
#include "field_order.h"
#include "parameter_blocks.h"

#define SHADER_INTERFACE_NEWER 1

struct CameraRecord {
    float focal_length;
    float aperture;
    float aspect;
    int x_resolution;
    int y_resolution;
    Tag camera_volume;
    int frame_number;
};

struct OptionsRecord {
    int trace_enabled;
    int max_reflection_depth;
    int max_trace_depth; // reflection plus refraction levels
    int shadow_mode;     // non-zero selects segment shadows
};

// Shaders only compare these pointers; the renderer keeps one per shader instance.
struct ShaderRecord {
    Tag instance; // the shader instance it stands for
};

struct ThreadInfo {
    int thread_number; // low 16 bits index the render thread
};

struct LightInstanceRecord {
    Tag light_tag;
};

struct RenderState {
    CameraRecord* camera;
    OptionsRecord* options;
    float raster_x, raster_y;
    ThreadInfo* thread_info;
    ShaderRecord* current_shader;
    RenderState* parent;
    int ray_type;
    unsigned char reduced_shading;
    unsigned char aux_flag;
    int hit_ref_a, hit_ref_b;
    int reflection_depth, refraction_depth;
    Vector3 origin, direction;
    double distance;
    Tag volume_tag;
    Tag outer_shader_tag;
    Tag refraction_volume_tag;
    Tag instance_tag;
    Vector3 point;
    Vector3 normal;
    Vector3 geometric_normal;
    float normal_dot_dir;
    Vector3* texture_spaces;
    Vector3 texture_coord;
    // Renderer-owned: the light of the current light or shadow ray, and the renderer's hit data.
    Tag current_light;
    const void* renderer_data;
    // These four close the state in this order; Hairline copies up to back_side.
    int user_word;
    float ior_to;
    float ior_from;
    int back_side;
};
ASSERT_FIELD_ORDER(RenderState, camera, options, raster_x, raster_y, thread_info, current_shader,
                   parent, ray_type, reduced_shading, aux_flag, hit_ref_a, hit_ref_b,
                   reflection_depth, refraction_depth, origin, direction, distance, volume_tag);
ASSERT_FIELD_ORDER(RenderState, volume_tag, outer_shader_tag, refraction_volume_tag, instance_tag,
                   point, normal, geometric_normal, normal_dot_dir, texture_spaces, texture_coord,
                   current_light, renderer_data, user_word, ior_to, ior_from, back_side);

template <class T> struct ParamArray {
    int start;
    int count;
    T* storage; // element k is storage[start + k]
};

#define MATERIAL_PARAMS_FIELDS(X)                                                                  \
    MATERIAL_SHADING_FIELDS(X)                                                                     \
    X(ParamArray<TextureLayer>, textures)                                                          \
    X(ParamArray<Tag>, lights)                                                                     \
    MATERIAL_BLUR_FIELDS(X)                                                                        \
    X(ParamArray<Tag>, diffuse_lights)
struct MaterialParams {
    MATERIAL_PARAMS_FIELDS(DECLARE_FIELD)
};

typedef void* FrameBuffer;

struct OutputState {
    int x_resolution;
    int y_resolution;
    FrameBuffer color_buffer;
    FrameBuffer depth_buffer;
    FrameBuffer label_buffer;
    CameraRecord* camera;
};
