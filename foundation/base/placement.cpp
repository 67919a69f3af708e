// The placement block applied to a texture coordinate: matrix, wrap, validity test, tiling,
// mirroring of alternate tiles, u/v exchange and output range.
#include <cmath>

#include "placement.h"
#include "renderer.h"

namespace {

// Wraps once: a value still outside afterwards stays outside.
float wrap_once(float value, float span) {
    if (value < 0) return value + span;
    if (value > 1) return value - span;
    return value;
}

// One axis of the tiling: the tile's fraction, mirrored on the tiles the parity selects, mapped
// onto [low, high]. The whole part stays a float, so no tile count can overflow an int.
float tile(float scaled, bool alternate, float mirrored_parity, float low, float high) {
    const float whole = std::trunc(scaled);
    float fraction = scaled - whole;
    if (alternate && std::fmod(whole, 2.0f) == mirrored_parity) fraction = 1 - fraction;
    return low + (high - low) * fraction;
}

} // namespace

int mi_remap_parameter(float* uv, Vector3* coordinate, RenderState*, TexturePlacement* placement) {
    const TexturePlacement& p = *placement;
    float x = coordinate->x, y = coordinate->y;
    const float z = coordinate->z;
    if (p.mode != PLACEMENT_CLAMP && p.mode != PLACEMENT_ACCEPT_ALL) {
        if (x < 0) x += 1;
        if (y < 0) y += 1;
    }

    const float* m = p.transform;
    float u, v;
    if (m[15] != 0) {
        u = x * m[0] + y * m[4] + z * m[8] + m[12];
        v = x * m[1] + y * m[5] + z * m[9] + m[13];
        if (p.u_wrap) u = wrap_once(u, m[0]);
        if (p.v_wrap) v = wrap_once(v, m[5]);
    } else {
        u = x;
        v = y;
        if (p.u_wrap) u = wrap_once(u, 1);
        if (p.v_wrap) v = wrap_once(v, 1);
    }

    // Beyond 1 passes only when the coordinate it came from was beyond 1 as well.
    if (p.mode != PLACEMENT_ACCEPT_ALL &&
        (u < -0.0001 || v < -0.0001 || (u > 1 && x <= 1) || (v > 1 && y <= 1)))
        return 0;

    const float placed_u = u, placed_v = v;
    if (p.mode != PLACEMENT_CLAMP) {
        u -= std::floor(u);
        v -= std::floor(v);
    }

    const float a = u > 0 ? u * float(p.u_repeat) : 0;
    const float b = v > 0 ? v * float(p.v_repeat) : 0;
    const float s = p.swap_uv ? b : a;
    const float t = p.swap_uv ? a : b;
    // Odd u tiles are mirrored, and even v tiles.
    uv[0] = tile(s, p.u_alternate != 0, 1.0f, p.u_min, p.u_max);
    uv[1] = tile(t, p.v_alternate != 0, 0.0f, p.v_min, p.v_max);

    if (p.mode == PLACEMENT_CLAMP)
        return 0 <= placed_u && placed_u <= 1 && 0 <= placed_v && placed_v <= 1 ? 1 : 0;
    return 1;
}
