// inkTexture: the surface half of the pen-and-ink camera. Evaluated for the camera's eye rays, it
// places the surface point in the hatch grid and leaves the result in the calling thread's entry
// of the ink exchange; it may hand the camera its own hatch settings, and jitters and breaks the
// lines with noise so that they look hand-drawn. It never colours anything.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "KX_Ink.h"
#include "export.h"
#include "fractal_noise.h"
#include "placement.h"
#include "whole_numbers.h"

namespace {

constexpr float v_offset_factor = 0.33f; // v moves by this part of the frame offset
constexpr float break_probe = 0.3f;      // second break look-up, in half steps along the line

// The probe's hatch count as the exchange holds it: truncated, and 1 below 2.
int whole_line_count(float count) {
    const int64_t whole = truncated_to_int64(count);
    return whole < 2 ? 1 : static_cast<int>(std::min<int64_t>(whole, INT32_MAX));
}

int whole_cell(double value) {
    const int64_t whole = truncated_to_int64(static_cast<float>(value));
    return static_cast<int>(std::clamp<int64_t>(whole, INT32_MIN + 1, INT32_MAX - 1));
}

// A noise value in [-1, 1] quantised into halves: whole numbers from -2 to 2.
int break_level(float noise, float break_scale) {
    const float a = std::clamp((0.5f - noise) * 2 * break_scale, -1.0f, 1.0f);
    return static_cast<int>(truncated_to_int64(a / 0.5f));
}

struct Jittered {
    float value;
    bool broken;
};

// Moves a value by its nearest line's own shift, and by an eighth step per break level; a line
// breaks where two neighbouring noise values along it fall into different levels.
// across_first: the second noise coordinate is the line's index (v lines) rather than the first.
Jittered jitter(float start, float other, float step, bool across_first,
                const InkCameraSettings& shared) {
    const float half = step / 2;
    const float line =
        static_cast<float>(whole_cell(start / step) + (std::fmod(start, step) > half ? 1 : 0));
    const int octaves = shared.noise_octaves;
    const float persistence = shared.noise_persistence;
    const float shift = step * (0.5f - fractal_noise_1d_normalized(line, octaves, persistence)) * 2;
    auto level = [&](float along) {
        const float n = across_first
                            ? fractal_noise_2d_normalized(along, line, octaves, persistence)
                            : fractal_noise_2d_normalized(line, along, octaves, persistence);
        return break_level(n, shared.break_scale);
    };
    const int ia = level(other), ib = level(other + break_probe * half);
    return {std::clamp(start + shift + ia * (step / 8), 0.0f, 1.0f), ia != ib};
}

} // namespace

HatchCell hatch_cell(float value, float step) {
    const float r = std::fmod(value, step);
    HatchCell c{whole_cell(value / step), 0};
    if (r > step / 2) {
        c.cell += 1;
        c.half = 1;
    }
    return c;
}

SHADER_EXPORT void inkTexture_init(RenderState*, InkTextureParams*, int*) {}

SHADER_EXPORT void inkTexture_exit(RenderState*, InkTextureParams*) {}

SHADER_EXPORT int inkTexture(Color*, RenderState* state, InkTextureParams* params) {
    if (state->ray_type != RAY_EYE && state->ray_type != RAY_TRANSPARENT) return 1;
    InkExchangeEntry* exchange = ink_exchange_entry();
    if (!exchange) return 0; // no inkCamera has made the exchange
    float uv[2];
    if (!mi_remap_parameter(uv, &state->texture_coord, state, &params->placement)) return 0;

    const InkCameraSettings& shared = ink_shared_params;
    float u = uv[0], v = uv[1];
    if (!shared.fixed_paper) {
        u += ink_frame_offset;
        v += v_offset_factor * ink_frame_offset;
        if (u > 1) u -= 1;
        if (v > 1) v -= 1;
    }
    const float u_start = u, v_start = v;

    if (exchange->code == INK_LOAD_SETTINGS && !params->keep_lens_settings) {
        exchange->hatch_count = whole_line_count(params->hatch_count);
        exchange->hatch_u = params->hatch_u;
        exchange->hatch_v = params->hatch_v;
    }
    const float step = 1.0f / exchange->hatch_count;

    const bool jittering = shared.wobble && shared.hatch_jitter;
    bool broken = false;
    if (exchange->hatch_u && jittering) {
        const Jittered j = jitter(u_start, v_start, step, false, shared);
        u = j.value;
        broken = j.broken;
    }
    const HatchCell cu = hatch_cell(u, step);
    if (exchange->hatch_v && jittering) {
        const Jittered j = jitter(v_start, u_start, step, true, shared);
        v = j.value;
        broken = broken || j.broken;
    }
    const HatchCell cv = hatch_cell(v, step);

    exchange->code = broken ? INK_NO_CELLS : INK_CELLS_VALID;
    exchange->u = u;
    exchange->v = v;
    exchange->cell_u = cu.cell;
    exchange->half_u = cu.half;
    exchange->cell_v = cv.cell;
    exchange->half_v = cv.half;
    return 0;
}
