// FractTxt: the count of one complex iteration at the placed point, as a fully saturated hue.
#include "KX_FractTxt.h"

#include <cstdint>

#include "color_space.h"
#include "export.h"
#include "fractal_counts.h"
#include "start_up_line.h"
#include "texture_placement.h"

namespace {

constexpr ShaderIdentity fract_txt{"KX_FractTxt", texture2d_shaders_module, "1.00"};

enum Iteration { no_iteration = 0, julia = 1, newton3 = 2, newton4 = 4, mandelbrot = 8 };

// The flags as stored select one iteration; none or several give the first set in the order
// julia, newton3, newton4, mandelbrot.
Iteration selected(const FractTxtParams& p) {
    const int64_t m =
        int64_t(p.julia) + 2 * int64_t(p.newton3) + 4 * int64_t(p.newton4) + 8 * int64_t(p.mandelbrot);
    if (m == julia || m == newton3 || m == newton4 || m == mandelbrot) return Iteration(m);
    if (p.julia) return julia;
    if (p.newton3) return newton3;
    if (p.newton4) return newton4;
    if (p.mandelbrot) return mandelbrot;
    return no_iteration;
}

int fractal_count(const FractTxtParams& p, double u, double v) {
    const double z = p.zoom, threshold = p.threshold;
    switch (selected(p)) {
    case julia:
        return julia_count((u - 0.5) * z * 2.5 + p.u_offset, (v - 0.5) * z * 2.5 + p.v_offset,
                           threshold);
    case newton3:
        return newton3_count((2 * u - 1.01) * z * 25 + p.u_offset,
                             (2 * v - 1.01) * z * 25 + p.v_offset, threshold);
    case newton4:
        return newton4_count((2 * u - 1) * z * 50 + p.u_offset, (2 * v - 1) * z * 50 + p.v_offset,
                             threshold);
    case mandelbrot:
        return mandelbrot_count((4 * u - 3) * z * 0.7 + p.u_offset,
                                (4 * v - 1.9) * z * 0.7 + p.v_offset, threshold);
    default:
        return 0;
    }
}

} // namespace

SHADER_EXPORT void FractTxt_init(RenderState*, FractTxtParams* params, int* init_request) {
    if (params == nullptr) start_up_shader(fract_txt, init_request, false);
}

SHADER_EXPORT void FractTxt_exit(RenderState*, FractTxtParams*) {}

// Alpha 1: the texture layers read alpha as a weight.
SHADER_EXPORT int FractTxt(Color* result, RenderState* state, FractTxtParams* params) {
    const std::optional<PlacedCoordinate> placed = place_texture(result, state, &params->placement);
    if (!placed) return 0;
    const int n = fractal_count(*params, placed->u, placed->v);
    Color colour{0, 0, 0, 1};
    if (n != 0) hsv_to_rgb({float(n * double(params->hue_scale) / 256), 1, 1}, colour);
    *result = colour;
    return 1;
}
