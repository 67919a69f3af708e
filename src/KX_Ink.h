// The pen-and-ink camera and its texture probe: their parameter blocks, the per-thread exchange
// through which the probe tells the camera where a surface point lies in the hatch grid, and the
// library-wide settings the camera's inits leave for the probe.
#pragma once

#include "field_order.h"
#include "parameter_fields.h"
#include "records.h"

// The camera's parameters from depth_threshold on, in block order; the two leading slots are
// never read and stay out of the list.
#define INK_CAMERA_FIELDS(X)                                                                       \
    X(float, depth_threshold)                                                                      \
    X(float, normal_threshold)                                                                     \
    X(int, depth_test)                                                                             \
    X(int, normal_test)                                                                            \
    X(int, object_test)                                                                            \
    X(int, samples)                                                                                \
    X(float, color_threshold)                                                                      \
    X(int, color_test)                                                                             \
    X(float, wobble_amount)                                                                        \
    X(int, noise_octaves)                                                                          \
    X(float, noise_persistence)                                                                    \
    X(int, wobble)                                                                                 \
    X(float, line_width)                                                                           \
    X(Color, ink_color)                                                                            \
    X(Color, paper_color)                                                                          \
    X(int, quick_edges)                                                                            \
    X(int, quick_samples)                                                                          \
    X(float, quick_radius)                                                                         \
    X(int, hatch_count)                                                                            \
    X(int, hatch_u)                                                                                \
    X(int, hatch_v)                                                                                \
    X(int, hatch_adapt)                                                                            \
    X(int, hatch_wobble)                                                                           \
    X(int, width_noise)                                                                            \
    X(int, hatch_jitter)                                                                           \
    X(float, hatch_wobble_scale)                                                                   \
    X(float, width_noise_scale)                                                                    \
    X(float, break_scale)                                                                          \
    X(int, unused_slot) /* copied, never used */                                                   \
    X(int, edges)                                                                                  \
    X(int, hatching)                                                                               \
    X(int, fixed_paper)                                                                            \
    X(int, use_paper_texture)                                                                      \
    X(Tag, paper_texture)                                                                          \
    X(int, use_paper_color)                                                                        \
    X(float, bright_low)                                                                           \
    X(float, bright_high)

struct InkCameraParams {
    int leading_slot_a; // two slots the scene fills and the shader never reads
    int leading_slot_b;
    INK_CAMERA_FIELDS(DECLARE_FIELD)
};

// The clamped copy a sample (and the probe) works with. The hatch count stays whole: the copy
// is only ever used truncated.
struct InkCameraSettings {
    INK_CAMERA_FIELDS(DECLARE_FIELD)
};

// Reads every field from depth_threshold on through the parameter rule and clamps the copy.
InkCameraSettings copy_ink_camera_params(RenderState* state, const InkCameraParams* params);

// The probe's block, read in place.
struct InkTextureParams {
    TexturePlacement placement;
    float hatch_count; // truncated, and at least 1, when loaded into the exchange
    int hatch_u;
    int hatch_v;
    int keep_lens_settings;
};
ASSERT_FIELD_ORDER(InkTextureParams, placement, hatch_count, hatch_u, hatch_v,
                   keep_lens_settings);

enum InkCode : int {
    INK_NO_CELLS = 1999,      // no usable cell data for the ray last traced
    INK_CELLS_VALID = 2000,   // the probe wrote cell data and the lines are unbroken there
    INK_LOAD_SETTINGS = 2001, // the camera's centre ray: the probe may hand over its settings
};

// One render thread's entry of the exchange.
struct InkExchangeEntry {
    int code;
    int hatch_count;
    int hatch_u, hatch_v;
    float u, v; // hatch-grid coordinates after offset and jitter
    int cell_u, cell_v; // the line nearest to u (v)
    int half_u, half_v; // 1: u (v) lies below that line
};

// The calling thread's entry, or null while the camera's shader init has not made the exchange
// (or the thread lies outside it).
InkExchangeEntry* ink_exchange_entry();

// Left by the camera's inits for the probe: the most recent instance's clamped copy, and the
// per-frame shift of the hatch grid.
extern InkCameraSettings ink_shared_params;
extern float ink_frame_offset;

// Where a value lies in a hatch grid of the given step: the nearest line and whether the value
// lies below it.
struct HatchCell {
    int cell;
    int half;
};
HatchCell hatch_cell(float value, float step);

// What one ray saw, as the camera keeps it.
struct InkSample {
    Tag instance;
    float depth;
    Vector3 normal;
    float intensity;
    int code;
    int cell_u, cell_v;
    int half_u, half_v;
    float u, v;
};

// Whether a hatch line of one family lies between two samples' positions in it, the short way
// round a grid of count lines per unit that wraps at 1.
bool hatch_line_between(int cell_a, int half_a, float value_a, int cell_b, int half_b,
                        float value_b, int count);
