// Parameter block of Wet: the base material, then the wet-film fields and the film table's slot.
#pragma once

#include <optional>

#include "parameter_fields.h"
#include "records.h"

// Wet's own fields, in block order, before the film slot.
#define WET_FIELDS(X)                                                                              \
    X(float, wet_low)                                                                              \
    X(float, wet_high)                                                                             \
    X(float, film_reflectivity)                                                                    \
    X(float, damp_reflectivity)                                                                    \
    X(float, film_shiny)                                                                           \
    X(float, damp_shiny)                                                                           \
    X(float, film_specular)                                                                        \
    X(float, damp_specular)                                                                        \
    X(float, noise_frequency)                                                                      \
    X(float, noise_persistence)                                                                    \
    X(float, contrast) /* the mask value is raised to 1 / contrast */                              \
    X(float, film_depth)                                                                           \
    X(float, film_ior)                                                                             \
    X(int, noise_octaves) /* clamped to 1..10 in the copy */                                       \
    X(int, mask_layer)    /* 1-based texture layer of the mask */                                  \
    X(int, film_specular_mode)                                                                     \
    X(int, damp_specular_mode)                                                                     \
    X(int, mask_weight)                                                                            \
    X(int, invert_mask)                                                                            \
    X(int, unused_slot) /* copied, never used */                                                   \
    X(int, texture_mask)

// One render thread's view of an instance's film: set while that thread re-traces through it.
// Padded to 128 bytes so that neighbouring threads' entries never share a cache line.
struct WetFilm {
    int in_film;
    Vector3 film_normal;
    const RenderState* tracer; // the state that re-traces; its children's hits lie under the film
    char padding[128 - sizeof(int) - sizeof(Vector3) - sizeof(const RenderState*)];
};
static_assert(sizeof(WetFilm) == 128);

// The instance's per-thread films, in one block with the table.
struct WetFilmTable {
    int count;
    WetFilm* entries;
};

struct WetParams {
    MaterialParams material;
    WET_FIELDS(DECLARE_FIELD)
    WetFilmTable* film_slot; // left unset by the scene; the instance init fills it
};

// The direction from the ray's origin O towards the point P, bent as a refracting film of
// thickness s over the surface (normal N, film normal F, tilt direction T) bends it; none when
// the geometry leaves no such direction.
std::optional<Vector3> film_refraction_direction(Vector3 N, Vector3 F, Vector3 T, Vector3 origin,
                                                 Vector3 point, float ior, float thickness);
