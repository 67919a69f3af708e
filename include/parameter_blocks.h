// Parameter blocks laid out alike in both interface generations.
#pragma once

#include "basic_types.h"
#include "field_order.h"
#include "parameter_fields.h"

// One texture layer of the base material.
#define TEXTURE_LAYER_FIELDS(X)                                                                    \
    X(Tag, texture)                                                                                \
    X(int, space)         /* index into the state's texture_spaces */                              \
    X(int, weight_source) /* 1 alpha, 2 intensity, 3 (older) times diffuse, else blend alone */    \
    X(int, value_source)  /* 1 alpha, else intensity */                                            \
    X(int, bump_type)     /* 0..2 planes, 3..5 triangle vectors, 666 solid texture */              \
    X(float, blend)                                                                                \
    X(float, ambient_weight)                                                                       \
    X(float, diffuse_weight)                                                                       \
    X(float, specular_weight)                                                                      \
    X(float, transparency_weight)                                                                  \
    X(float, reflectivity_weight)                                                                  \
    X(float, bump_strength)                                                                        \
    X(float, u_step)                                                                               \
    X(float, v_step)                                                                               \
    X(float, u_step_edge)                                                                          \
    X(float, v_step_edge)                                                                          \
    X(int, keyed)
// Element type of the material's textures array. The newer records point to the layers, the older
// ones hold them in place after the block's fixed part, and both reach layer k by stepping from
// storage in units of this struct. Its size and field order are therefore part of the interface:
// with start 2, layer 1 is storage[3], and an added field would make that step land in the middle
// of a layer the renderer laid out.
struct TextureLayer {
    // Members follow the order of the list. A copy made through COPY_FIELD has to start from the
    // renderer's own block: the older read_parameter looks for an attachment word at a fixed byte
    // distance from the field's address, which for a field of a local copy would be unrelated
    // memory.
    TEXTURE_LAYER_FIELDS(DECLARE_FIELD)
};

// TextureLayer.bump_type: a plane, directions from the hit triangle's positions and texture
// vectors (inverted, or from the texture vectors' fractional parts), or a solid texture bumped by
// look-ups at moved points.
enum {
    // The values sit in the block as a plain int, so renumbering them would change what existing
    // parameters select. A zeroed layer gets this plane.
    BUMP_PLANE_XY = 0,
    BUMP_PLANE_XZ = 1,
    BUMP_PLANE_YZ = 2,
    BUMP_TRIANGLE = 3,
    BUMP_TRIANGLE_INVERTED = 4,
    BUMP_TRIANGLE_FRACTIONAL = 5,
    // Stands apart from the run 0 to 5, so a test for the triangle modes needs both bounds:
    // bump_type >= 3 alone would take in 666 too.
    BUMP_SOLID_TEXTURE = 666,
};

// Heads the parameters of every 2D texture shader.
#define TEXTURE_PLACEMENT_FIELDS(X)                                                                \
    X(Tag, texture)                                                                                \
    X(int, u_repeat)                                                                               \
    X(int, v_repeat)                                                                               \
    X(int, u_alternate)                                                                            \
    X(int, v_alternate)                                                                            \
    X(int, swap_uv)                                                                                \
    X(float, u_min)                                                                                \
    X(float, u_max)                                                                                \
    X(float, v_min)                                                                                \
    X(float, v_max)                                                                                \
    X(Matrix, transform)                                                                           \
    X(int, u_wrap)                                                                                 \
    X(int, v_wrap)                                                                                 \
    X(int, mode) /* 3 clamp, 5 accept all, else negative coordinates move up by 1 */
// Because these fields come first in a 2D texture shader's block, the start of such a block can be
// read through this type whichever shader it belongs to. A shader's own parameters go after the
// list; a field inserted here would shift all of them.
struct TexturePlacement {
    TEXTURE_PLACEMENT_FIELDS(DECLARE_FIELD)
};

// Parameters of the base light shaders; the container shaders read lights as this block too.
#define LIGHT_PARAMS_FIELDS(X)                                                                     \
    X(Color, color)                                                                                \
    X(Vector3, spot_direction)                                                                     \
    X(int, shadows)                                                                                \
    X(float, shadow_factor)                                                                        \
    X(int, attenuation)                                                                            \
    X(float, start)                                                                                \
    X(float, end)                                                                                  \
    X(float, spot_inner_cos)                                                                       \
    X(float, spot_outer_cos)
// Reading a light through this block works only while the light shader's parameters begin with
// exactly these fields; with another field in front, its bytes would be taken as the colour. Both
// generations use this one definition, so a change here alters the layout for both at once.
struct LightParams {
    LIGHT_PARAMS_FIELDS(DECLARE_FIELD)
};

// Runs of fields that both generations' material blocks (MaterialParams) share, in another order.
#define MATERIAL_SHADING_FIELDS(X)                                                                 \
    X(int, mode)                                                                                   \
    X(Color, ambient)                                                                              \
    X(Color, diffuse)                                                                              \
    X(Color, specular)                                                                             \
    X(Color, ambience)                                                                             \
    X(float, shiny)                                                                                \
    X(float, transparency)                                                                         \
    X(float, reflectivity)                                                                         \
    X(float, ior)
// Kept apart from the shading run because its place differs. The older block has these three
// fields directly after the shading fields and ahead of its arrays; the newer one has them after
// textures and lights, just before diffuse_lights. Joined into one run, they would put one of the
// two layouts out of step with its renderer.
#define MATERIAL_BLUR_FIELDS(X)                                                                    \
    X(int, static_blur)                                                                            \
    X(float, static_blur_power)                                                                    \
    X(int, reflect_env_only)
