// The pen-and-ink camera and its texture probe: their parameter blocks, the per-thread exchange
// through which the probe tells the camera where a surface point lies in the hatch grid, and the
// library-wide settings the camera's inits leave for the probe.
#pragma once

#include "field_order.h"
#include "records.h"

// The camera's parameters from depth_threshold on, once: (type in the block, type in the copy,
// name, clamp of the copy). The two leading slots are never read and stay out of the list.
#define INK_CAMERA_FIELDS(X)                                                                       \
    X(float, float, depth_threshold, zero_unless_positive)                                         \
    X(float, float, normal_threshold, zero_unless_positive)                                        \
    X(int, int, depth_test, as_given)                                                              \
    X(int, int, normal_test, as_given)                                                             \
    X(int, int, object_test, as_given)                                                             \
    X(int, int, samples, one_below_two)                                                            \
    X(float, float, color_threshold, zero_unless_positive)                                         \
    X(int, int, color_test, as_given)                                                              \
    X(float, float, wobble_amount, zero_unless_positive)                                           \
    X(int, int, noise_octaves, one_below_two)                                                      \
    X(float, float, noise_persistence, zero_unless_positive)                                       \
    X(int, int, wobble, as_given)                                                                  \
    X(float, float, line_width, hundredth_at_most)                                                 \
    X(Color, Color, ink_color, as_given)                                                           \
    X(Color, Color, paper_color, as_given)                                                         \
    X(int, int, quick_edges, as_given)                                                             \
    X(int, int, quick_samples, one_below_two)                                                      \
    X(float, float, quick_radius, hundredth_at_most)                                               \
    X(int, float, hatch_count, one_at_most)                                                        \
    X(int, int, hatch_u, as_given)                                                                 \
    X(int, int, hatch_v, as_given)                                                                 \
    X(int, int, hatch_adapt, as_given)                                                             \
    X(int, int, hatch_wobble, as_given)                                                            \
    X(int, int, width_noise, as_given)                                                             \
    X(int, int, hatch_jitter, as_given)                                                            \
    X(float, float, hatch_wobble_scale, zero_unless_positive)                                      \
    X(float, float, width_noise_scale, zero_unless_positive)                                       \
    X(float, float, break_scale, zero_unless_positive)                                             \
    X(int, int, unused_slot, as_given)                                                             \
    X(int, int, edges, as_given)                                                                   \
    X(int, int, hatching, as_given)                                                                \
    X(int, int, fixed_paper, as_given)                                                             \
    X(int, int, use_paper_texture, as_given)                                                       \
    X(Tag, Tag, paper_texture, as_given)                                                           \
    X(int, int, use_paper_color, as_given)                                                         \
    X(float, float, bright_low, unit_range)                                                        \
    X(float, float, bright_high, unit_range)

// The block as the scene declares it.
struct InkCameraParams {
    int leading_slot_a; // two slots the scene fills and the shader never reads
    int leading_slot_b;
#define INK_BLOCK_FIELD(block_type, copy_type, name, clamp) block_type name;
    INK_CAMERA_FIELDS(INK_BLOCK_FIELD)
#undef INK_BLOCK_FIELD
};

// The clamped copy a sample (and the probe) works with.
struct InkCameraSettings {
#define INK_COPY_FIELD(block_type, copy_type, name, clamp) copy_type name;
    INK_CAMERA_FIELDS(INK_COPY_FIELD)
#undef INK_COPY_FIELD
};

// Reads every field from depth_threshold on through the parameter rule and clamps the copy;
// bright_high is then raised to bright_low.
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

// A hatch count as the exchange holds it: truncated, and 1 below 2.
int whole_line_count(float count);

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
