// Reflection, refraction and Fresnel reflectance, for the directions and the shading models.
#pragma once

#include <cmath>

#include "records.h"
#include "transforms.h"

namespace stand_in {

inline Vector3 reflected(Vector3 direction, Vector3 normal) {
    return direction - normal * (2 * dot(direction, normal));
}

// Refraction of a unit direction through a normal facing against it; false on total internal
// reflection. Indices of 0 count as 1.
inline bool refracted(Vector3 direction, Vector3 normal, double ior_in, double ior_out,
                      Vector3& out) {
    if (ior_in <= 0) ior_in = 1;
    if (ior_out <= 0) ior_out = 1;
    if (dot(direction, normal) > 0) normal = -normal;
    const double eta = ior_in / ior_out;
    const double cos_in = -dot(direction, normal);
    const double k = 1 - eta * eta * (1 - cos_in * cos_in);
    if (k < 0) return false;
    out = normalized(direction * static_cast<float>(eta) +
                     normal * static_cast<float>(eta * cos_in - std::sqrt(k)));
    return true;
}

// Unpolarised Fresnel reflectance for two indices and the cosines on each side.
inline double fresnel_factor(double n1, double n2, double t1, double t2) {
    const double s_den = n1 * t1 + n2 * t2, p_den = n2 * t1 + n1 * t2;
    if (s_den == 0 || p_den == 0) return 1;
    const double rs = (n1 * t1 - n2 * t2) / s_den, rp = (n2 * t1 - n1 * t2) / p_den;
    return (rs * rs + rp * rp) / 2;
}

} // namespace stand_in
