// Value types that both interface generations share.
#pragma once

#include <cstdint>

typedef uint32_t Tag; // handle of a scene-database item; 0 is none

struct Color {
    float r, g, b, a;
};

struct Vector3 {
    float x, y, z;
};

// Row-vector convention: (x, y, z, 1) * M, translation in elements 12 to 14.
typedef float Matrix[16];

enum RayType : int {
    RAY_EYE = 0,
    RAY_TRANSPARENT = 1,
    RAY_REFLECT = 2,
    RAY_REFRACT = 3,
    RAY_LIGHT = 4,
    RAY_SHADOW = 5,
    RAY_PHOTON_FIRST = 8,
    RAY_PHOTON_REFLECT_SPECULAR = 10,
    RAY_PHOTON_REFLECT_DIFFUSE = 12,
    RAY_PHOTON_TRANSMIT_SPECULAR = 13,
    RAY_PHOTON_TRANSMIT_OTHER = 14,
    RAY_PHOTON_TRANSMIT_DIFFUSE = 15,
    RAY_PHOTON_UPPER_FIRST = 18, // 18 and 19 are photon rays too; 16 and 17 are not
    RAY_PHOTON_LAST = 19,
};

// The ray kinds that carry photons.
inline bool is_photon_ray(int ray_type) {
    return (ray_type >= RAY_PHOTON_FIRST && ray_type <= RAY_PHOTON_TRANSMIT_DIFFUSE) ||
           (ray_type >= RAY_PHOTON_UPPER_FIRST && ray_type <= RAY_PHOTON_LAST);
}

// Index of the running render thread within a per-thread table.
inline int thread_index_of(int thread_number) {
    return thread_number & 0xffff;
}
