// The groove model's factors. Values are kept in single precision; the trigonometric, square-root
// and power functions are evaluated in double precision.
#include "groove_factors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "vector_arithmetic.h"

namespace {

constexpr float half_pi = std::numbers::pi_v<float> / 2;

constexpr float smallest_spacing = 0.005f;
constexpr float highest_floor = 0.9999f;
constexpr float lowest_floor = -1.0f; // below it the cap half-width has no value

// The kernel is as wide as the Phong lobe of the exponent at half height.
constexpr double half_height_width = 0.83255461;

float fsin(float x) {
    return static_cast<float>(std::sin(static_cast<double>(x)));
}
float fcos(float x) {
    return static_cast<float>(std::cos(static_cast<double>(x)));
}
// Cosines of unit vectors may round just past 1; acos and asin are taken on [-1, 1].
float facos(float x) {
    return static_cast<float>(std::acos(std::clamp(static_cast<double>(x), -1.0, 1.0)));
}
float fasin(float x) {
    return static_cast<float>(std::asin(std::clamp(static_cast<double>(x), -1.0, 1.0)));
}

// A negative base has no power of a fractional exponent: that part of the highlight is 0.
float power(float base, float exponent) {
    if (base < 0 && std::trunc(exponent) != exponent) return 0;
    return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}

// Antiderivatives of a^k cos a and a^k sin a, k = 0 to 3.
void antiderivatives(double a, double cosine[4], double sine[4]) {
    const double s = std::sin(a), c = std::cos(a);
    cosine[0] = s;
    cosine[1] = a * s + c;
    cosine[2] = a * a * s + 2 * a * c - 2 * s;
    cosine[3] = a * a * a * s + 3 * a * a * c - 6 * a * s - 6 * c;
    sine[0] = -c;
    sine[1] = -a * c + s;
    sine[2] = -a * a * c + 2 * a * s + 2 * c;
    sine[3] = -a * a * a * c + 3 * a * a * s + 6 * a * c - 6 * s;
}

// The kernel's four cubic pieces in x, on [-2, -1], [-1, 0], [0, 1] and [1, 2].
constexpr double kernel_pieces[4][4] = {
    {8, 12, 6, 1},
    {4, 0, -6, -3},
    {4, 0, -6, 3},
    {8, -12, 6, -1},
};

} // namespace

GrooveShape clamped_groove_shape(float spacing, float height, float gain) {
    return {std::max(spacing, smallest_spacing), std::clamp(height, lowest_floor, highest_floor),
            gain};
}

GrooveProfile groove_profile(const GrooveShape& shape) {
    const float s = shape.spacing, h = shape.height;
    GrooveProfile p;
    p.cap_half_width = static_cast<float>(std::sqrt(1.0 - double(h) * h));
    p.floor_width = std::max(s - 2 * p.cap_half_width, 0.0f);
    const float neighbour_limit = s < 2 ? fasin(s / 2) : half_pi;
    p.exposed_angle = std::min(neighbour_limit, facos(h));
    return p;
}

DirectionArc direction_arc(float c, const GrooveShape& shape, const GrooveProfile& profile) {
    c = std::clamp(c, -1.0f, 1.0f);
    const float theta = facos(c);
    DirectionArc arc;
    arc.side = c >= 0 ? 1 : -1;
    arc.tilt = c >= 0 ? half_pi - theta : theta - half_pi;
    arc.cos_tilt = fsin(theta);
    const float sin_tilt = std::fabs(c);
    float a, b = half_pi - arc.tilt;
    if (b > profile.exposed_angle) {
        b = a = profile.exposed_angle;
        arc.floor_seen = profile.floor_width;
    } else {
        const float s = shape.spacing;
        a = (s - 1) * arc.cos_tilt < 1 ? arc.tilt + fasin(s * arc.cos_tilt - 1) : half_pi;
        a = std::min(a, profile.exposed_angle);
        // A direction in the cross-section's plane (cos_tilt 0) sees no floor at all.
        float hidden = profile.floor_width;
        if (arc.cos_tilt != 0) {
            hidden = (1 - shape.height * sin_tilt) / arc.cos_tilt - profile.cap_half_width;
        }
        hidden = std::clamp(hidden, 0.0f, profile.floor_width);
        arc.floor_seen = profile.floor_width - hidden;
    }
    arc.near_extent = a;
    arc.far_extent = b;
    if (arc.side > 0) {
        arc.lower = half_pi - a, arc.upper = half_pi + b;
    } else {
        arc.lower = half_pi - b, arc.upper = half_pi + a;
    }
    return arc;
}

double groove_kernel(double x) {
    if (x < -2 || x > 2) return 0;
    if (x <= -1) return (2 + x) * (2 + x) * (2 + x);
    if (x <= 0) return 4 - 6 * x * x - 3 * x * x * x;
    if (x <= 1) return 4 - 6 * x * x + 3 * x * x * x;
    return (2 - x) * (2 - x) * (2 - x);
}

KernelIntegrals groove_kernel_integrals(double width_factor, double from, double to) {
    KernelIntegrals sum = {0, 0};
    const double u = width_factor;
    for (int piece = 0; piece < 4; ++piece) {
        const double lo = std::max(from, (piece - 2) / u);
        const double hi = std::min(to, (piece - 1) / u);
        if (!(lo < hi)) continue;
        double cos_lo[4], sin_lo[4], cos_hi[4], sin_hi[4];
        antiderivatives(lo, cos_lo, sin_lo);
        antiderivatives(hi, cos_hi, sin_hi);
        double scale = 1; // u^k: the piece is a cubic in x = u a
        for (int k = 0; k < 4; ++k) {
            const double coefficient = kernel_pieces[piece][k] * scale;
            sum.cosine += coefficient * (cos_hi[k] - cos_lo[k]);
            sum.sine += coefficient * (sin_hi[k] - sin_lo[k]);
            scale *= u;
        }
    }
    return sum;
}

GrooveTerms groove_terms(Vector3 normal, Vector3 view, Vector3 light, Vector3 cross_direction,
                         const GrooveShape& shape, float exponent) {
    GrooveTerms t{};
    const GrooveProfile profile = groove_profile(shape);
    const float vt = dot(view, cross_direction);
    const DirectionArc v = direction_arc(vt, shape, profile);
    const DirectionArc l = direction_arc(dot(light, cross_direction), shape, profile);
    const float ln = dot(light, normal), lt = dot(light, cross_direction);

    const float lo = std::max(v.lower, l.lower), hi = std::min(v.upper, l.upper);
    if (lo > hi) return t;
    t.overlap = true;

    // The light's side of the overlap first.
    const float e1 = lt > 0 ? std::fabs(half_pi - lo) : std::fabs(half_pi - hi);
    const float e2 = lt > 0 ? std::fabs(half_pi - hi) : std::fabs(half_pi - lo);
    // A view in the cross-section's plane (cos_tilt 0) sees no width of a groove.
    if (v.cos_tilt != 0) {
        t.groove_seen = (fsin(v.near_extent - v.tilt) + fsin(v.far_extent + v.tilt)) / v.cos_tilt;
        t.groove_seen_lit = vt * lt > 0
                                ? (fsin(e1 - v.tilt) + fsin(e2 + v.tilt)) / v.cos_tilt
                                : (fsin(e1 + v.tilt) + fsin(e2 - v.tilt)) / v.cos_tilt;
    }
    t.floor_seen_lit = vt * lt > 0 ? std::min(v.floor_seen, l.floor_seen)
                                   : std::max(v.floor_seen + l.floor_seen - profile.floor_width, 0.0f);
    t.floor_seen = v.floor_seen;

    const float theta_v = facos(vt);
    const float vs = fsin(theta_v);
    const float s_lo = fsin(lo), c_lo = fcos(lo), s_hi = fsin(hi), c_hi = fcos(hi);
    const float t4 = s_hi * s_hi - s_lo * s_lo;
    const float t8 = (hi - lo) + s_lo * c_lo;
    const float tc = s_hi * c_hi;
    const float q = 2 * ((s_hi - s_lo) * vt + (c_lo - c_hi) * vs);
    t.floor_diffuse = ln;
    // An overlap of no width (q 0) lights no part of a groove.
    if (q != 0) {
        t.groove_diffuse = ((vt * t4 + vs * (t8 - tc)) * ln + (vs * t4 + vt * (t8 + tc)) * lt) / q;
    }

    // No highlight without a positive exponent: the lobe's width is not defined there.
    if (!(exponent > 0)) return t;
    const Vector3 h = normalized_unless_zero(view + light);
    const Vector3 along = cross(cross_direction, normal);
    const float hn = dot(h, normal), ht = dot(h, cross_direction), hg = dot(h, along);
    const float psi = static_cast<float>(std::atan2(double(hn), double(ht)));
    const float width_factor = static_cast<float>(
        half_height_width / std::acos(std::pow(2.0, -1.0 / static_cast<double>(exponent))));
    const KernelIntegrals k = groove_kernel_integrals(width_factor, psi - hi, psi - lo);
    const float ic = static_cast<float>(k.cosine), is = static_cast<float>(k.sine);
    t.floor_specular = power(hn, exponent);
    if (q != 0) {
        const float across = power(static_cast<float>(std::sqrt(std::max(0.0, 1.0 - double(hg) * hg))),
                                   exponent);
        t.groove_specular =
            0.25f * across * (fcos(theta_v - psi) * ic - fsin(theta_v - psi) * is) / q;
    }
    return t;
}

GrooveFactors groove_factors(Vector3 normal, Vector3 view, Vector3 light, Vector3 cross_direction,
                             const GrooveShape& shape, float exponent) {
    const GrooveTerms t = groove_terms(normal, view, light, cross_direction, shape, exponent);
    const float seen = t.groove_seen + t.floor_seen;
    if (!t.overlap || !(seen > 0)) return {0, 0};
    return {shape.gain * (t.groove_diffuse * t.groove_seen_lit + t.floor_diffuse * t.floor_seen_lit) /
                seen,
            shape.gain *
                (t.groove_specular * t.groove_seen_lit + t.floor_specular * t.floor_seen_lit) / seen};
}
