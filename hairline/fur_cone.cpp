#include "fur_cone.h"

#include <cmath>

#include "fur_hits.h"
#include "fur_profile.h"
#include "vector_arithmetic.h"

namespace {

constexpr float no_candidate = 10000;
constexpr float parallel_limit = 1e-8f;    // |w|^2 at or below: the lines are parallel
constexpr float disc_facing_limit = 0.00001f; // |m . v| at or below: the ray runs along the disc
constexpr float thin_limit = 1e-8f;

// Where the ray meets the line from the apex along g (signed distance along the ray).
float line_crossing(Vector3 origin, Vector3 direction, Vector3 apex, Vector3 g) {
    const Vector3 w = cross(direction, g);
    const float w2 = dot(w, w);
    if (w2 <= parallel_limit) return no_candidate;
    // Setting origin + s * direction equal to apex + t * g and crossing both sides with g removes
    // t and leaves s. A ray along x from 0 and a line along y at x = 3 give 3.
    return dot(cross(apex - origin, g), w) / w2;
}

} // namespace

bool between_planes(Vector3 a, Vector3 b, bool use_normal, Vector3 normal, Vector3 x) {
    const Vector3 first = normalized_unless_zero(use_normal ? normal : a - b);
    const Vector3 second = normalized_unless_zero(b - a);
    return dot(first, x - b) >= 0 && dot(second, x - a) >= 0;
}

// hair_length must not be zero. With t0 at 0.5, a hair of length 4 and a point 1 along the axis,
// *t is 0.75.
float hair_hit_opacity(Vector3 point, Vector3 first, Vector3 axis, float hair_length, float t0,
                       const FurVolParams& copy, float* t) {
    *t = t0 + dot(axis, point - first) / hair_length;
    return 1 - width_profile(copy.root_transparency, copy.tip_transparency, copy.profile_exponent,
                             *t);
}

int intersect_hair_cone(Vector3 origin, Vector3 end, Vector3 direction, const HairCone& cone,
                        const FurVolParams& copy, int mode, ConeHit* hit) {
    const Vector3 a = cone.toward_root;
    const Vector3 to_apex = cone.apex - origin;
    // The plane through the ray and the apex, its normal turned against the cone axis.
    Vector3 n = normalized_unless_zero(cross(direction, to_apex));
    const float c = dot(a, n);
    if (c > 0) n = -n;
    float s = std::sqrt(std::fabs(1 - c * c));
    if (s < std::cos(cone.half_angle)) return FUR_HIT_EMPTY;
    if (s > 1) s = 1;
    // The two lines along which that plane cuts the cone.
    const float tan_beta = std::tan(std::acos(s));
    const float tan_theta = std::tan(cone.half_angle);
    const Vector3 i = normalized_unless_zero(cross(a, n));
    const Vector3 k = normalized_unless_zero(cross(i, a));
    const float q = std::sqrt(std::fabs(tan_theta * tan_theta - tan_beta * tan_beta));
    const Vector3 lines[2] = {a + tan_beta * k + q * i, a + tan_beta * k - q * i};
    float line_distance[2];
    int counted = 0;
    for (int l = 0; l < 2; ++l) {
        const float tau = line_crossing(origin, direction, cone.apex, lines[l]);
        line_distance[l] = no_candidate;
        if (between_planes(cone.first, cone.second, !cone.last, a, origin + tau * direction)) {
            line_distance[l] = tau;
            ++counted;
        }
    }
    // The disc that closes the segment at its second point.
    const Vector3 m = -a;
    float disc_distance = no_candidate;
    Vector3 disc_point = {0, 0, 0};
    bool disc_counts = false;
    if (counted < 2 && cone.end_radius > thin_limit) {
        const float den = dot(m, direction);
        if (std::fabs(den) > disc_facing_limit) {
            const float tau = dot(m, cone.second - origin) / den;
            disc_point = origin + tau * direction;
            if (length(disc_point - cone.second) <= cone.end_radius) {
                disc_distance = std::fabs(tau);
                disc_counts = true;
            }
        }
    }
    if (counted == 0 && !disc_counts) return FUR_HIT_EMPTY;

    float distance = line_distance[1] <= line_distance[0] ? line_distance[1] : line_distance[0];
    Vector3 point = origin + distance * direction;
    bool on_disc = false;
    if (disc_counts && disc_distance <= distance) {
        // The disc's distance is taken without its sign, but the hit stays where the disc lies:
        // one behind the origin then fails the test below.
        distance = disc_distance;
        point = disc_point;
        on_disc = true;
    }
    const int kind = on_disc && !cone.last ? FUR_HIT_JOINT : FUR_HIT_SURFACE;
    if (!between_planes(origin, end, false, {0, 0, 0}, point)) return FUR_HIT_EMPTY;

    if (kind == FUR_HIT_SURFACE) {
        if (on_disc) {
            hit->normal = m;
        } else {
            const Vector3 w1 = cone.apex - point, w2 = cone.first - point;
            hit->normal = normalized_unless_zero(cross(w1, normalized_unless_zero(cross(w1, w2))));
            if (mode == FUR_NORMAL && dot(hit->normal, direction) > 0) return FUR_HIT_EMPTY;
        }
    }
    hit->point = point;
    hit->distance = distance;
    hit->alpha = hair_hit_opacity(point, cone.first, cone.axis, cone.hair_length, cone.t0, copy,
                                  &hit->t);
    return kind;
}
