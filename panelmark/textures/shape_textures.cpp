// The shape textures: a coverage in [0, 1] from the placed (u, v), centred in the texture square;
// the result is the colour scaled by the coverage, with the coverage as alpha.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "export.h"
#include "smooth_rise.h"
#include "renderer.h"
#include "shape_helpers.h"
#include "shape_textures.h"
#include "start_up_line.h"

namespace {

constexpr double radians_per_degree = 0.017453292519943295;

struct Rotated {
    double u, v;
};

// The cosine and sine of an angle in degrees.
struct Turn {
    double cos, sin;
};

Turn turn_of(float degrees) {
    const double a = degrees * radians_per_degree;
    return {std::cos(a), std::sin(a)};
}

Rotated rotate(double du, double dv, const Turn& t) {
    return {t.cos * du - t.sin * dv, t.cos * dv + t.sin * du};
}

// An instance's angles are the same for all its samples, so each thread keeps the turns of the
// last instances it shaded, by block address, and reuses them while the angles stay as they
// were. A rosette keeps its first copies' turns.
constexpr int remembered_instances = 8;
constexpr int remembered_copies = 64;

struct RememberedTurns {
    const void* instance = nullptr;
    uint32_t angle = 0; // the bits of the angle or angle step
    int count = 0;      // copies whose turns are held
    Turn turns[remembered_copies];
};

size_t slot_of(const void* instance) {
    return (reinterpret_cast<uintptr_t>(instance) >> 4) % remembered_instances;
}

// Turns of copies 1 to count, copy k at k angle steps, the angle accumulating in a float; the
// first `remembered_copies` of them, or all when there are fewer.
const RememberedTurns& turns_of(const void* instance, float angle_step, int count) {
    thread_local RememberedTurns remembered[remembered_instances];
    RememberedTurns& r = remembered[slot_of(instance)];
    const uint32_t bits = std::bit_cast<uint32_t>(angle_step);
    const int held = std::clamp(count, 0, remembered_copies);
    if (r.instance == instance && r.angle == bits && r.count == held) return r;
    r.instance = instance;
    r.angle = bits;
    r.count = held;
    float angle = 0;
    for (int k = 0; k < held; ++k) {
        angle += angle_step;
        r.turns[k] = turn_of(angle);
    }
    return r;
}

// The circle's size is compared with the squared distance, not the distance.
float soft_circle(float size, float softness, double du, double dv) {
    return float(1 - smooth_rise(size, softness, du * du + dv * dv));
}

// Which combination of circle and shape: difference (1), product (2) or sum (4). With no flag
// set the sum, so that a texture left at its defaults shows both shapes; several flags cover
// nothing.
float combine(int use_difference, int use_product, int use_sum, float circle, float shape) {
    const int64_t selector =
        int64_t(use_difference) + 2 * int64_t(use_product) + 4 * int64_t(use_sum);
    switch (selector) {
    case 1:
        return clamp_difference(circle, shape);
    case 2:
        return clamp_product(circle, shape);
    case 0:
    case 4:
        return clamp_sum(circle, shape);
    default:
        return 0;
    }
}

float coverage(const CircleRectParams& p, double du, double dv) {
    const Rotated r = rotate(du, dv, turns_of(&p, p.angle, 1).turns[0]);
    float square = 0;
    if (p.square_size != 0) {
        const double size = p.square_size;
        square = soft_band(-size, size, p.softness, std::fabs(r.u)) *
                 soft_band(-size, size, p.softness, std::fabs(r.v));
    }
    const float circle = soft_circle(p.circle_size, p.softness, du, dv);
    return combine(p.use_difference, p.use_product, p.use_sum, circle, square);
}

// The sides meet in the apex (0, -size) with slope 1.715; the flat side lies at size / 2.
float coverage(const CircleTriaParams& p, double du, double dv) {
    const Rotated r = rotate(du, dv, turns_of(&p, p.angle, 1).turns[0]);
    const double size = p.triangle_size, w = p.softness;
    constexpr double side_slope = 1.715;
    const float triangle = float(1 - smooth_rise(size * 0.5, w * 0.5, r.v)) *
                           rise_above_falling_line(size, r.u, r.v, side_slope, w) *
                           rise_above_rising_line(size, r.u, r.v, side_slope, w);
    const float circle = soft_circle(p.circle_size, p.softness, du, dv);
    return combine(p.use_difference, p.use_product, p.use_sum, circle, triangle);
}

// Copy k is rotated by k steps; the angle accumulates in a float, one step before each copy.
template <class Params, class Copy>
float rosette(const Params& p, double du, double dv, Copy copy) {
    const RememberedTurns& turns = turns_of(&p, p.angle_step, p.count);
    float c = 0;
    float angle = 0;
    for (int k = 1; k <= p.count; ++k) {
        angle += p.angle_step;
        c += copy(rotate(du, dv, k <= turns.count ? turns.turns[k - 1] : turn_of(angle)));
    }
    return clamp_unit(c);
}

// An ellipse with a radius of 0 would divide by zero; it covers nothing.
float coverage(const MultiCircleParams& p, double du, double dv) {
    if (p.u_radius == 0 || p.v_radius == 0) return 0;
    return rosette(p, du, dv, [&](Rotated r) {
        const double x = r.u / p.u_radius, y = r.v / p.v_radius;
        return smooth_drop(1, p.softness, x * x + y * y);
    });
}

// Raised to low when below it or not a number, lowered to high when above it.
float clamped(float value, float low, float high) {
    if (!(value >= low)) return low;
    return value > high ? high : value;
}

float coverage(const MultiRectParams& p, double du, double dv) {
    const double u_half = clamped(p.u_half_width, 0.0001f, 0.4999f);
    const double u_inner = clamped(p.u_inner, 0.0001f, 0.4999f);
    const double v_inner = clamped(p.v_inner, 0.0001f, 0.4999f);
    const double v_half = clamped(p.v_half_width, 0.0001f, 0.4999f);
    return rosette(p, du, dv, [&](Rotated r) {
        return soft_band(-u_inner, u_half, p.softness, std::fabs(r.u)) *
               soft_band(-v_inner, v_half, p.softness, std::fabs(r.v));
    });
}

float coverage(const MultiTriaParams& p, double du, double dv) {
    const double apex = clamped(p.apex_depth, 0.0001f, INFINITY);
    const double top = clamped(p.top_edge, 0.0001f, INFINITY);
    const double slope = 5 - double(p.slant), w = p.softness;
    return rosette(p, du, dv, [&](Rotated r) {
        return rise_above_falling_line(apex, r.u, r.v, slope, w) *
               rise_above_rising_line(apex, r.u, r.v, slope, w) *
               float(1 - smooth_rise(top, w * 0.5, r.v));
    });
}

template <class Params> int shade(Color* result, RenderState* state, Params* params) {
    float uv[2];
    if (!mi_remap_parameter(uv, &state->texture_coord, state, &params->placement)) {
        *result = Color{0, 0, 0, -1};
        return 0;
    }
    const float c = coverage(*params, uv[0] - 0.5, uv[1] - 0.5);
    *result = Color{c * params->color.r, c * params->color.g, c * params->color.b, c};
    return 1;
}

} // namespace

// The start-up line at shader level; nothing per instance, and no instance init is requested.
#define SHAPE_TEXTURE_EXPORTS(Name, module, version)                                               \
    SHADER_EXPORT void Name##_init(RenderState*, Name##Params* params, int* init_request) {        \
        if (params == nullptr)                                                                     \
            start_up_shader({module, texture2d_shaders_module, version}, init_request, false);     \
    }                                                                                              \
    SHADER_EXPORT void Name##_exit(RenderState*, Name##Params*) {}                                 \
    SHADER_EXPORT int Name(Color* result, RenderState* state, Name##Params* params) {              \
        return shade(result, state, params);                                                       \
    }
SHAPE_TEXTURES(SHAPE_TEXTURE_EXPORTS)
#undef SHAPE_TEXTURE_EXPORTS
