// Parameter block of MultiPatinae: the base material, then two patina layers and their wear.
#pragma once

#include "parameter_fields.h"
#include "records.h"

// One patina layer's fields; PREFIX is layer1 (bottom) or layer2 (top).
#define PATINA_LAYER_FIELDS(X, PREFIX)                                                             \
    X(Color, PREFIX##_ambient) /* reflectance at infinite thickness, ambient stack */              \
    X(Color, PREFIX##_diffuse)                                                                     \
    X(Color, PREFIX##_specular)                                                                    \
    X(float, PREFIX##_thickness)                                                                   \
    X(float, PREFIX##_shiny)                                                                       \
    X(float, PREFIX##_reflectivity)                                                                \
    X(float, PREFIX##_transparency)                                                                \
    X(int, PREFIX##_mask_layer) /* 1-based texture layer multiplying the thickness */              \
    X(int, PREFIX##_use_mask)                                                                      \
    X(int, PREFIX##_mask_weight) /* non-zero: the mask layer also textures the material */         \
    X(int, PREFIX##_matte)       /* no highlight; the specular stack uses the diffuse colour */

// MultiPatinae's own fields, in block order.
#define MULTI_PATINAE_FIELDS(X)                                                                    \
    PATINA_LAYER_FIELDS(X, layer1)                                                                 \
    PATINA_LAYER_FIELDS(X, layer2)                                                                 \
    X(float, wear)                                                                                 \
    X(int, wear_mask_layer)                                                                        \
    X(int, wear_use_mask)                                                                          \
    X(int, wear_mask_weight)

struct MultiPatinaeParams {
    MaterialParams material;
    MULTI_PATINAE_FIELDS(DECLARE_FIELD)
};

// The Kubelka-Munk steps, for the tests.
struct KmLayer {
    float reflectance;
    float transmittance;
};
KmLayer km_layer(float r_infinite, float thickness);
float km_stack_reflectance(float r1, float t1, float r2);
float km_stack_transmittance(float r1, float t1, float r2, float t2);

// Wear and effective thicknesses of the bottom (d1) and top (d2) layers.
struct PatinaErosion {
    float wear, d1, d2;
};
PatinaErosion patina_erosion(float wear, float thickness1, float thickness2);

// One colour set's stacks, per channel: level 0 the whole stack over the base, 1 both layers,
// 2 the top layer alone.
struct PatinaStack {
    Color reflectance[3];
    Color transmittance[3];
};
PatinaStack patina_channel_stack(const Color& top, const Color& bottom, const Color& base,
                                 float base_transparency, float d1, float d2);
