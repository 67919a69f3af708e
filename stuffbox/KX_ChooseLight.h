// ChooseLight: each light of the material gives diffuse light, specular light, both or neither.
#pragma once

#include "parameter_fields.h"
#include "records.h"

// ChooseLight's own fields, in block order. light_flags is declared and left unset by the scene;
// the instance init stores the flag array's address there.
#define CHOOSE_LIGHT_FIELDS(X)                                                                     \
    X(ParamArray<Tag>, specular_set) /* lights that give specular light */                         \
    X(ParamArray<Tag>, diffuse_set)  /* lights that give diffuse light */                          \
    X(Color, ambient_tint)           /* r, g, b on the textured ambient when tint_ambient */       \
    X(int, tint_ambient)                                                                           \
    X(int, listed_only) /* non-zero: a light in neither set gives no light */                      \
    X(int*, light_flags)

struct ChooseLightParams {
    MaterialParams material;
    CHOOSE_LIGHT_FIELDS(DECLARE_FIELD)
};

// A light's flag: the bits of what it gives.
enum LightFlag { LIGHT_GIVES_DIFFUSE = 1, LIGHT_GIVES_SPECULAR = 2 };

// One flag per entry of lights, then one per entry of diffuse_lights, into light_flags; null when
// the material has no light.
void build_light_flags(ChooseLightParams* params);
