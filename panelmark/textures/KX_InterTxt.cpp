// InterTxt: the placed point is warped by two noise look-ups; each corner of the lattice cell it
// falls in adds a soft blob, weighted by the noise at that corner through a contrast curve.
#include "KX_InterTxt.h"

#include <algorithm>
#include <cmath>

#include "export.h"
#include "gradient_noise.h"
#include "start_up_line.h"
#include "texture_placement.h"

namespace {

constexpr ShaderIdentity inter_txt{"KX_InterTxt", texture2d_shaders_module, "2.00"};
constexpr double pi = 3.141592653589793;

// Maps 0 to 0, the balance point j to 1 - j and 1 to 1, steeper with the exponent.
double value_curve(double a, double j, double exponent) {
    if (a > j) {
        if (j >= 1) return 1; // no room above the balance point
        return 1 + j * std::pow((a - j) / (1 - j), exponent) - j;
    }
    if (j == 0) return 0; // no room below it
    return (1 - std::pow(1 - a / j, exponent)) * (1 - j);
}

double lattice_spacing(float cell_size) {
    if (cell_size > 1) return 1;
    if (cell_size >= 0.0001f) return double(cell_size) * cell_size * cell_size;
    return 1e-12;
}

float clamp_unit(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}

double blob_weight(const InterTxtParams& p, double u, double v) {
    const double j = 1 - double(p.balance);
    const double exponent = p.contrast > 0.0001f ? 1 / double(p.contrast) : 10000;
    const double k = lattice_spacing(p.cell_size);
    const double s = p.frequency / 10.0;
    const float w = float(p.noise_z * 0.123);

    const double su = p.periodic ? std::sin(pi * u) * s : u * s;
    const double sv = p.periodic ? std::sin(pi * v) * s : v * s;
    const float nu = float(su + p.u_offset), nv = float(sv + p.v_offset);

    // The warped point; the second look-up swaps the first two coordinates.
    const double wu = gradient_noise_3d(nu, nv, w) + double(p.warp_u_offset);
    const double wv = gradient_noise_3d(nv, nu, w) + double(p.warp_v_offset);

    // Cell corners in doubles: a fine lattice puts huge numbers of cells within one unit.
    const double x0 = std::floor(wu / k) * k, y0 = std::floor(wv / k) * k;
    const double x1 = x0 + k, y1 = y0 + k;
    const double corners[4][2] = {{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
    double t = 0;
    for (const auto& corner : corners) {
        const double a = gradient_noise_3d(float(corner[0] * s), float(corner[1] * s), w);
        const double shaped = value_curve(a, j, exponent);
        const double du = (wu - corner[0]) / k, dv = (wv - corner[1]) / k;
        const double d = std::sqrt(du * du + dv * dv) / (p.blob_radius + 0.5);
        if (d <= 1) t += (std::cos(pi * d) + 1) * (shaped * 0.5);
    }
    return t;
}

} // namespace

SHADER_EXPORT void InterTxt_init(RenderState*, InterTxtParams* params, int* init_request) {
    if (params == nullptr) start_up_shader(inter_txt, init_request, false);
}

SHADER_EXPORT void InterTxt_exit(RenderState*, InterTxtParams*) {}

SHADER_EXPORT int InterTxt(Color* result, RenderState* state, InterTxtParams* params) {
    const std::optional<PlacedCoordinate> placed = place_texture(result, state, &params->placement);
    if (!placed) return 0;
    const float t = float(blob_weight(*params, placed->u, placed->v));
    const Color& a = params->color_a;
    const Color& b = params->color_b;
    // Alpha blends too; only the colour is clamped.
    *result = Color{clamp_unit((1 - t) * a.r + t * b.r), clamp_unit((1 - t) * a.g + t * b.g),
                    clamp_unit((1 - t) * a.b + t * b.b), (1 - t) * a.a + t * b.a};
    return 1;
}
