// Lighting a fur hit with the fur's own shadow, and the fur's shadow on light that crosses it.
#pragma once

#include "KX_FurVol.h"
#include "fur_hits.h"

// The lights of a call: none when the block names none or hands no storage.
int fur_light_count(const FurCall& call);
Tag fur_light(const FurCall& call, int k);

// The hit's colour lit by every light, from its base colour: each light's colour dimmed by the
// fur's opacity toward it (the hair's root and tip shadows, filled on first use), times the
// diffuse term and, when asked for, the Phong term. The record is in accumulation mode.
Color light_hair_hit(const FurCall& call, RenderState* copy, const FurHit& hit);

// The fur's opacity between the light of the light ray (its origin and direction) and origin,
// or 0 when no light of the fur is that light. Traces from the call's state copy.
float fur_shadow_factor(FurCall& call, Vector3 origin, Vector3 light_origin,
                        Vector3 light_direction);

// A shadow ray through the fur: its light darkened by the fur's opacity toward the ray's origin.
void attenuate_fur_shadow(FurCall& call);
