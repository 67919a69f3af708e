// ThinFilm: Phong highlights and mirror reflections coloured by a thin film's interference.
#pragma once

#include "parameter_fields.h"
#include "records.h"

// ThinFilm's own fields, in block order.
#define THIN_FILM_FIELDS(X)                                                                        \
    X(float, thickness)         /* in nanometres, the unit of the wavelengths */                   \
    X(float, film_strength)     /* factor on the film colour */                                    \
    X(float, noise_amount)      /* relative variation of the optical path; <= 0.0001 is off */     \
    X(float, noise_persistence) /* amplitude factor from one octave to the next */                 \
    X(float, noise_scale)       /* on the object-space point; a negative one is used as 0.0001 */  \
    X(int, noise_octaves)       /* octaves of the fractal sum, at most 32 */                       \
    X(int, noise_fractal)       /* 0: a single noise value */

struct ThinFilmParams {
    MaterialParams material;
    THIN_FILM_FIELDS(DECLARE_FIELD)
};

// r, g, b of the film colour for a unit direction and the material's index of refraction.
Color film_colour(RenderState* state, Vector3 direction, float ior, const ThinFilmParams* params);

// The renderer's noise at p, then octave by octave at p doubled with the weight times
// persistence; not normalised.
float noise_octaves_sum(Vector3 p, int octaves, float persistence);
