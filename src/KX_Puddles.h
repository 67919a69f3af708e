// Parameter block of Puddles: the base material, then the puddle fields.
#pragma once

#include "field_order.h"
#include "records.h"

struct PuddlesParams {
    MaterialParams material;
    float puddle_low;
    float puddle_high;
    float puddle_reflectivity;
    float rim_reflectivity;
    float puddle_shiny;
    float rim_shiny;
    float puddle_bump;
    float rim_bump;
    float noise_frequency;
    float noise_persistence;
    int noise_octaves; // clamped to 1..10 in the block at instance init
    int mask_layer;    // 1-based texture layer of the mask
    int puddle_specular;
    int rim_specular;
    int mask_weight;
    int unused_slot;
    int texture_mask;
};
ASSERT_FIELD_ORDER(PuddlesParams, material, puddle_low, puddle_high, puddle_reflectivity,
                   rim_reflectivity, puddle_shiny, rim_shiny, puddle_bump, rim_bump,
                   noise_frequency, noise_persistence, noise_octaves, mask_layer, puddle_specular,
                   rim_specular, mask_weight, unused_slot, texture_mask);
