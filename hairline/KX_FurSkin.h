// furSkin: the material of the skin the fur grows from. Ordinary rays shade as the base material;
// a fur build's sampling ray hands the skin's colours and chosen texture values to the building
// thread instead. Its block is the base material's (MaterialParams).
#pragma once

#include "fur_records.h"

// What a sampling ray's user_word names: the skin layers (counted from 1; 0 or less none) whose
// texels go into the record's slots, and the fur instance.
struct FurSkinCode {
    int length_layer, density_layer, thickness_layer, diffuse_layer, tip_color_layer;
    int id;
};
FurSkinCode decode_fur_skin_code(int code);

// The base texture step on the material copy, bumping *normal (its cosine into *cosine); with a
// record, each layer that takes part also leaves its texel in the slots its number is chosen for.
void skin_texture_layers(RenderState* state, MaterialParams* copy, const MaterialParams* params,
                         Vector3* normal, float* cosine, const FurSkinCode& layers,
                         FurThreadRecord* record);
