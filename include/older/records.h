// Records of the older renderer interface (Skinworks).
#pragma once

#include "basic_types.h"
#include "field_order.h"
#include "parameter_blocks.h"

#define SHADER_INTERFACE_OLDER 1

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
    char shadow_mode;    // 's' selects segment shadows
    int reduced_shading_a;
    int reduced_shading_b; // shading is reduced when both are non-zero
};

struct ShaderRecord {
    Tag instance;          // the shader instance it stands for
    int attachment_offset; // byte distance from a parameter to its attachment word; 0: none
};

struct LightInstanceRecord {
    Tag light_tag;
};

struct RenderState {
    CameraRecord* camera;
    OptionsRecord* options;
    float raster_x, raster_y;
    ShaderRecord* current_shader;
    RenderState* parent;
    int ray_type;
    unsigned char back_side;
    int hit_ref_a, hit_ref_b;
    int reflection_depth, refraction_depth;
    Vector3 origin, direction;
    double distance;
    float ior_to;
    float ior_from;
    Tag volume_tag;
    Tag outer_shader_tag;
    Tag refraction_volume_tag;
    Tag instance_tag;
    Tag light_instance_tag;
    Vector3 point;
    Vector3 normal;
    Vector3 geometric_normal;
    float normal_dot_dir;
    Vector3* texture_spaces;
    Vector3 texture_coord;
    const void* renderer_data; // renderer-owned hit data
};

// The elements follow the block's fixed part; start counts from the in-place slot.
template <class T> struct ParamArray {
    int start;
    int count;
    T storage[1];
};

#define MATERIAL_PARAMS_FIELDS(X)                                                                  \
    MATERIAL_SHADING_FIELDS(X)                                                                     \
    MATERIAL_BLUR_FIELDS(X)                                                                        \
    X(ParamArray<Tag>, lights)                                                                     \
    X(ParamArray<Tag>, diffuse_lights)                                                             \
    X(ParamArray<TextureLayer>, textures)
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
