// Parameter block of Puddles: the base material, then the puddle fields.
#pragma once

#include "parameter_fields.h"
#include "records.h"

// Puddles' own fields, in block order.
#define PUDDLES_FIELDS(X)                                                                          \
    X(float, puddle_low)                                                                           \
    X(float, puddle_high)                                                                          \
    X(float, puddle_reflectivity)                                                                  \
    X(float, rim_reflectivity)                                                                     \
    X(float, puddle_shiny)                                                                         \
    X(float, rim_shiny)                                                                            \
    X(float, puddle_bump)                                                                          \
    X(float, rim_bump)                                                                             \
    X(float, noise_frequency)                                                                      \
    X(float, noise_persistence)                                                                    \
    X(int, noise_octaves) /* clamped to 1..10 in the block at instance init */                     \
    X(int, mask_layer)    /* 1-based texture layer of the mask */                                  \
    X(int, puddle_specular)                                                                        \
    X(int, rim_specular)                                                                           \
    X(int, mask_weight)                                                                            \
    X(int, unused_slot) /* copied, never used */                                                   \
    X(int, texture_mask)

// Defines the memory layout through which the renderer passes the shader its parameters.
// PUDDLES_FIELDS is the single list behind it: expanded here with DECLARE_FIELD it makes the
// block, and the shader expands it again to declare and fill its local copy. A field added,
// removed or retyped in the list therefore changes all of these together. The order has to agree
// with the shader's declaration in the scene description, since values are found by position.
struct PuddlesParams {
    MaterialParams material;
    // The fields follow the material directly, so a change in the size of MaterialParams moves all
    // of them.
    PUDDLES_FIELDS(DECLARE_FIELD)
};
