// The base volume fogs.
#include <algorithm>
#include <cmath>

#include "fog.h"
#include "renderer.h"

namespace {

// Fogs a ray's colour by how much of the ray lies inside a fog volume. One shader intersects the
// ray with two spheres around the camera and uses the length between them; the other clips it to a
// horizontal layer and multiplies the length by a mean density read from the profile table built
// here. Both change the result in place, leave it alone where no fog applies, and return 1 in
// either case.
std::array<double, fog_profile_size> normal_distribution_profile() {
    std::array<double, fog_profile_size> table{};
    for (int k = 0; k < fog_profile_size; ++k) {
        const double x = k / 10.0;
        // Entry 0 is 0.5, entry 10 is 0.8413, and entry 39 rounds up to 1, so its complement adds
        // no density.
        const double phi = 0.5 * std::erfc(-x / std::sqrt(2.0));
        table[k] = std::round(phi * 10000) / 10000;
    }
    return table;
}

bool unfogged_light_ray(const RenderState* state, int fog_lights) {
    return fog_lights == 0 && state->ray_type == RAY_LIGHT;
}

// The part [t1, t2] of the ray inside one camera-centred sphere, limited to the hit distance.
struct Span {
    double t1 = 0, t2 = 0;
};

Span inside_sphere(double a, double b, double discriminant, double distance) {
    Span s;
    if (discriminant <= 0) return s;
    const double root = std::sqrt(discriminant);
    // The smaller root of a t^2 + b t + c - r^2 = 0. From the centre with a unit direction, radius
    // 5 and hit distance 3, the roots -5 and 5 become the span [0, 3].
    s.t1 = (-b - root) / (2 * a);
    if (s.t1 > distance) {
        // An empty span at the hit, not at 0, lets the caller see that the sphere lies wholly
        // behind the surface.
        s.t1 = s.t2 = distance;
        return s;
    }
    s.t1 = std::max(s.t1, 0.0);
    s.t2 = std::clamp((-b + root) / (2 * a), 0.0, distance);
    return s;
}

// Leaves alpha alone; the caller blends it.
void blend_towards(Color* result, const Color& fog, float q) {
    result->r = fog.r * q + result->r * (1 - q);
    result->g = fog.g * q + result->g * (1 - q);
    result->b = fog.b * q + result->b * (1 - q);
}

// How many bins a height lies from the layer's middle, capped at the table's end. Clamped as a
// float, so a far or infinite height never overflows the conversion (NaN counts as 0).
int bin_index(float height, float middle, float bin) {
    return static_cast<int>(std::fmin(std::fmax(std::fabs(height - middle) / bin, 0.0f),
                                      float(fog_profile_size - 1)));
}

// The mean density between the bins of the two ends; the mixed sum when the ray crosses the
// middle (or starts in its bin), else the complements alone.
double mean_density(int i0, bool above0, int i1, bool above1) {
    const auto& T = fog_profile_table;
    double sum = 0;
    // Bins 10 and 12 on one side average 0.1587, 0.1357 and 0.1151 to about 0.1365. Equal bins on
    // opposite sides give 0.5, since the complements and the entries cancel out.
    if (above0 == above1 && i0 != 0) {
        for (int k = std::min(i0, i1); k <= std::max(i0, i1); ++k)
            sum += 1 - T[k];
        return sum / (std::abs(i0 - i1) + 1);
    }
    for (int k = 0; k <= i0; ++k)
        sum += 1 - T[k];
    for (int k = 0; k <= i1; ++k)
        sum += T[k];
    return sum / (i0 + i1 + 2);
}

} // namespace

// Filled during static initialisation, so static initialisers in other source files must not rely
// on its values.
const std::array<double, fog_profile_size> fog_profile_table = normal_distribution_profile();

int soft_fog(Color* result, RenderState* state, FogParams* params) {
    if (unfogged_light_ray(state, params->fog_lights)) return 1;
    const double distance = state->distance;
    if (distance <= 0) { // the ray hit nothing: pure fog
        const float q = std::min(1 - params->transparency, 1.0f);
        result->r = params->color.r * q;
        result->g = params->color.g * q;
        result->b = params->color.b * q;
        result->a = q;
        return 1;
    }
    // In camera space both spheres are centred on the origin, so one a, b and c serve both radii.
    Vector3 o, d;
    mi_point_to_camera(state, &o, &state->origin);
    mi_vector_to_camera(state, &d, &state->direction);
    const double a = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
    const double b = 2 * (double(o.x) * d.x + double(o.y) * d.y + double(o.z) * d.z);
    const double c = double(o.x) * o.x + double(o.y) * o.y + double(o.z) * o.z;
    auto discriminant = [&](double radius) { return b * b - 4 * a * (c - radius * radius); };
    const double d_start = discriminant(params->start_radius);
    const double d_end = discriminant(params->end_radius);
    if (d_start < 0 && d_end < 0) return 1;
    const Span start = inside_sphere(a, b, d_start, distance);
    const Span end = inside_sphere(a, b, d_end, distance);
    const double ts[] = {start.t1, start.t2, end.t1, end.t2};
    // Both spheres lie behind the ray's start, or both begin beyond the hit.
    if (std::all_of(std::begin(ts), std::end(ts), [](double t) { return t == 0; }) ||
        std::all_of(std::begin(ts), std::end(ts), [&](double t) { return t == distance; }))
        return 1;
    float q;
    if (params->end_radius > params->start_radius) {
        // The length inside the outer sphere but outside the inner one. From the centre with radii
        // 2 and 6, a hit at 5 and no transparency, it is 5 - 2 = 3, and q = 3 / 4.
        const double shell = (end.t2 - end.t1) - (start.t2 - start.t1);
        q = static_cast<float>(shell / (params->end_radius - params->start_radius) *
                               (1 - params->transparency));
        // A ray that crosses both spheres from outside passes the shell twice: radii 2 and 6 give
        // 8 / 4 = 2, limited to 1.
        q = std::min(q, 1.0f);
    } else {
        // Without a shell there is no width to divide by, so the fog is all or nothing.
        q = params->transparency != 1 ? 1 : 0;
    }
    blend_towards(result, params->color, q);
    result->a = q + result->a * (1 - q);
    return 1;
}

int soft_layered_fog(Color* result, RenderState* state, LayeredFogParams* params) {
    if (unfogged_light_ray(state, params->fog_lights)) return 1;
    const float base = params->base, thickness = params->thickness;
    if (!(thickness > 0)) return 1; // a layer without thickness holds no fog
    Vector3 d, o;
    mi_vector_to_world(state, &d, &state->direction);
    mi_point_to_world(state, &o, &state->origin);
    float end_height;
    if (state->distance > 0) {
        Vector3 hit;
        mi_point_to_world(state, &hit, &state->point);
        end_height = hit.y;
    } else {
        end_height = o.y + d.y * 1.7014117e38f; // half the largest float
    }
    const float top = base + thickness;
    // Both ends on the same side of the layer mean that the ray never enters it.
    if ((top < end_height && top < o.y) || (base > end_height && base > o.y)) return 1;

    float t_lo = params->near_limit, t_hi = params->far_limit;
    // A nearly horizontal ray would divide by almost 0, so the near and far limits alone bound it.
    if (std::fabs(d.y) > 1e-6f) {
        const float to_top = (top - o.y) / d.y, to_base = (base - o.y) / d.y;
        const float first = std::min(to_top, to_base), last = std::max(to_top, to_base);
        if (last < 0) return 1;
        // From height 10 with d.y = -0.5, a layer from 0 to 4 is crossed between t = 12 and 20;
        // limits 0 and 15 leave [12, 15].
        t_lo = std::max(first, params->near_limit);
        t_hi = std::min(last, params->far_limit);
    }
    if (t_lo > t_hi) return 1;

    end_height = o.y + d.y * t_hi;
    const float length = t_hi - t_lo;
    const float middle = base + thickness / 2;
    const float bin = (middle - base) / 30; // a sixtieth of the thickness
    // With a layer from 0 to 4, the middle is 2 and a bin 1/15: an end at 2.5 falls in bin 7, and
    // an origin at 10 is capped at bin 39. The layer's own edges lie about 30 bins out.
    const int i0 = bin_index(o.y, middle, bin), i1 = bin_index(end_height, middle, bin);
    const double m = mean_density(i0, o.y >= middle, i1, end_height >= middle);
    float f = params->density * 0.2f * static_cast<float>(m) * length;
    f = f > 0 ? std::min(f, 1.0f) : 0; // NaN as 0
    // Alpha stays as it was, unlike in the spherical fog.
    result->r = (1 - f) * result->r + f * params->color.r;
    result->g = (1 - f) * result->g + f * params->color.g;
    result->b = (1 - f) * result->b + f * params->color.b;
    return 1;
}

int soft_fog_version() {
    return 1;
}
int soft_layered_fog_version() {
    return 1;
}
