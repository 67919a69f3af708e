// inkCamera: a lens shader that draws the rendered image as pen and ink. Each sample traces the
// eye ray, then a ring of eye rays around it, and draws ink where the ring sees an edge or crosses
// a hatch line of the surface's grid (reported by inkTexture through the exchange); elsewhere
// paper. Lines widen where the image is dark and may wobble.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "KX_Ink.h"
#include "accessors.h"
#include "export.h"
#include "fractal_noise.h"
#include "renderer.h"
#include "start_up_line.h"
#include "vector_arithmetic.h"
#include "whole_numbers.h"

// Decides for each sample between ink, paper and, with no paper set, the colour the centre ray
// brought back. Shader init makes an exchange entry and an empty store for each render thread,
// instance init gives the stores room for a ring, and inkCamera needs both before it can draw.
// Within a sample, every ray goes through trace_sample, which copies out what the surface reported
// before the next ray overwrites it. The centre ray comes first, since its brightness and grid
// position decide the size and place of the rings compared with it.
InkCameraSettings ink_shared_params{};
float ink_frame_offset = 0;

namespace {

constexpr const char* source_position = "../src/KX_Ink";
constexpr float full_circle = 6.28318530718f;
constexpr float hit_depth = 0.001f;    // a ray whose depth is at most this missed
constexpr float miss_depth = 100000;   // the depth a missed ray gets
constexpr float thinnest_line = 0.01f; // darkness and widths never fall below this
constexpr float break_noise = 0.1f;    // hatch wobble noise below this breaks the line

// One instance's sample store on one thread, its samples in the same block. Each instance keeps
// its own: a second inkCamera further down the lens chain runs inside this one's traces and
// fills its own ring meanwhile.
struct InkSampleStore {
    const InkCameraParams* owner;
    int capacity;
    InkSample* samples;
    InkSampleStore* next;
};

// A thread's exchange entry in 128 bytes of its own: neighbouring threads write their entries on
// every sample, and would otherwise share cache lines.
struct PaddedExchangeEntry {
    InkExchangeEntry entry;
    char padding[128 - sizeof(InkExchangeEntry)];
};

// The exchange and the sample stores: one entry per render thread, made at shader init; a
// thread's entry of the stores is the list of every instance's store on that thread.
struct {
    PaddedExchangeEntry* entries = nullptr;
    InkSampleStore** stores = nullptr;
    // Stays 0 until both tables are ready, so that thread_slot hands out no index into missing
    // tables.
    int threads = 0;
} ink_tables;

// Clamps of the copy: a value that fails the comparison (a NaN too) takes the bound.
float zero_unless_positive(float value) {
    return value > 0 ? value : 0;
}
float hundredth_at_most(float value) {
    return value > thinnest_line ? value : thinnest_line;
}
float unit_range(float value) {
    return value > 1 ? 1 : zero_unless_positive(value);
}

// Gives -1 for a thread beyond the tables; callers must test for that before indexing.
int thread_slot() {
    const int index = thread_index_of(mi_par_localvpu());
    return index < ink_tables.threads ? index : -1;
}

float intensity_of(const Color& c) {
    return (c.r + c.g + c.b) / 3;
}

struct RasterPoint {
    float x, y;
};

// Ray k of n on a ring of radius r around (cx, cy).
RasterPoint ring_point(float cx, float cy, float radius, int k, int n) {
    const float angle = k * full_circle / n;
    return {cx + radius * std::cos(angle), cy + radius * std::sin(angle)};
}

// Traces one eye ray with the exchange code set first and keeps what it saw; missed tells
// whether the ray hit nothing.
InkSample trace_sample(RenderState* state, InkExchangeEntry& exchange, int code, Vector3 origin,
                       Vector3 direction, Color* colour, bool* missed = nullptr) {
    // The code must be set before the trace and the fields read right after it, because a shader
    // running inside the trace reports through this same entry. The cell fields are copied
    // whatever the code says, so they count only where it came back as INK_CELLS_VALID.
    exchange.code = code;
    mi_trace_eye(colour, state, &origin, &direction);
    InkSample s;
    s.instance = state->instance_tag;
    s.depth = static_cast<float>(state->distance);
    s.normal = state->normal;
    s.intensity = intensity_of(*colour);
    s.code = exchange.code;
    s.cell_u = exchange.cell_u;
    s.cell_v = exchange.cell_v;
    s.half_u = exchange.half_u;
    s.half_v = exchange.half_v;
    s.u = exchange.u;
    s.v = exchange.v;
    // Negated so that a NaN depth counts as a miss too. The large depth given to a miss lets the
    // depth test see an outline against empty background.
    const bool miss = !(s.depth > hit_depth);
    if (miss) {
        s.depth = miss_depth;
        s.normal = direction;
    }
    if (missed) *missed = miss;
    return s;
}

// Builds a camera-space direction, with the camera looking down -z. With 640 pixels across, x =
// 480 gives sx = 480 / 640 - 0.5 = 0.25, a quarter of the aperture to one side of the axis.
Vector3 raster_eye_direction(const RenderState* state, float x, float y) {
    const CameraRecord& camera = *state->camera;
    const float sx = x / camera.x_resolution - 0.5f, sy = y / camera.y_resolution - 0.5f;
    return normalized_unless_zero(
        {sx * camera.aperture, sy * camera.aperture / camera.aspect, -camera.focal_length});
}

InkSample trace_ring_ray(RenderState* state, InkExchangeEntry& exchange, Vector3 origin,
                         RasterPoint at, bool* missed = nullptr) {
    // A local colour keeps ring rays from overwriting the centre ray's colour in the lens result,
    // which paper may return unchanged.
    Color colour{0, 0, 0, 0};
    return trace_sample(state, exchange, INK_NO_CELLS, origin,
                        raster_eye_direction(state, at.x, at.y), &colour, missed);
}

// Distance of two hatch-grid positions, the short way round the grid's wrap at 1.
float grid_distance(float a, float b) {
    // Expects both positions in 0..1: 0.95 and 0.05 differ by 0.9, which becomes 0.1 across the
    // wrap.
    const float d = std::fabs(a - b);
    return d > 0.5f ? 1 - d : d;
}

bool same_surface_with_cells(const InkSample& centre, const InkSample& s) {
    // Tag 0 is excluded so that two rays without an instance do not pass for the same surface.
    return centre.instance != 0 && s.instance == centre.instance && s.code == INK_CELLS_VALID;
}

struct HatchDensity {
    bool found = false;
    float du = 0, dv = 0; // the largest grid steps over one pixel
};

// Measures how fast the hatch grid runs across the screen, from four rays one pixel away.
// Neighbours on another instance or without cells are skipped, since their grid positions cannot
// be compared with the centre's; if all are skipped, found stays false and the caller keeps its
// width.
HatchDensity probe_hatch_density(RenderState* state, InkExchangeEntry& exchange, Vector3 origin,
                                 float x, float y, const InkSample& centre) {
    HatchDensity density;
    for (int k = 0; k < 4; ++k) {
        const InkSample s = trace_ring_ray(state, exchange, origin, ring_point(x, y, 1, k, 4));
        if (!same_surface_with_cells(centre, s)) continue;
        density.found = true;
        density.du = std::max(density.du, grid_distance(centre.u, s.u));
        density.dv = std::max(density.dv, grid_distance(centre.v, s.v));
    }
    return density;
}

struct HatchDirection {
    bool found = false;
    RasterPoint u{0, 0}, v{0, 0}; // screen directions in which u (v) changes most
};

HatchDirection probe_hatch_direction(RenderState* state, InkExchangeEntry& exchange, Vector3 origin,
                                     float x, float y, const InkSample& centre) {
    HatchDirection direction;
    float largest_du = 0, largest_dv = 0;
    for (int k = 0; k < 8; ++k) {
        const InkSample s = trace_ring_ray(state, exchange, origin, ring_point(x, y, 1, k, 16));
        if (!same_surface_with_cells(centre, s)) continue;
        const float angle = k * full_circle / 16;
        const RasterPoint along{std::cos(angle), std::sin(angle)};
        const float du = grid_distance(centre.u, s.u), dv = grid_distance(centre.v, s.v);
        if (du > largest_du) {
            largest_du = du;
            direction.u = along;
            direction.found = true;
        }
        if (dv > largest_dv) {
            largest_dv = dv;
            direction.v = along;
            direction.found = true;
        }
    }
    return direction;
}

// Any enabled test is enough. The normal test needs an instance on both sides; an outline against
// the background is left to the other tests. The comparisons are >=, so an enabled test with
// threshold 0 also fires on equal samples.
bool makes_edge(const InkCameraSettings& p, const InkSample& c, const InkSample& s) {
    if (p.depth_test && std::fabs(c.depth - s.depth) >= p.depth_threshold) return true;
    if (p.object_test && c.instance != s.instance) return true;
    if (p.normal_test && c.instance != 0 && s.instance != 0 &&
        length(c.normal - s.normal) >= p.normal_threshold)
        return true;
    return p.color_test && std::fabs(c.intensity - s.intensity) >= p.color_threshold;
}

// Checks the cells of s alone; the caller must already know that those of c are valid.
bool crosses_hatch_line(const InkExchangeEntry& exchange, const InkSample& c, const InkSample& s) {
    if (s.instance == 0 || s.code != INK_CELLS_VALID) return false;
    const int n = exchange.hatch_count;
    if (exchange.hatch_u && hatch_line_between(c.cell_u, c.half_u, c.u, s.cell_u, s.half_u, s.u, n))
        return true;
    return exchange.hatch_v &&
           hatch_line_between(c.cell_v, c.half_v, c.v, s.cell_v, s.half_v, s.v, n);
}

// The direction across the hatch lines in which the ring is shifted.
RasterPoint shift_direction(const InkExchangeEntry& exchange, const HatchDirection& d) {
    if (exchange.hatch_u && !exchange.hatch_v) return d.u;
    if (exchange.hatch_v && !exchange.hatch_u) return d.v;
    if (!exchange.hatch_u) return {0, 0};
    // With both hatch directions on, the sum is divided by its squared length: (1, 0) and (0, 1)
    // give (1, 1) / 2 = (0.5, 0.5). A sum shorter than 0.01 gives no shift, because dividing by
    // its tiny square would throw the ring far off.
    const RasterPoint t{d.u.x + d.v.x, d.u.y + d.v.y};
    const float squared = t.x * t.x + t.y * t.y;
    if (!(squared > 0.0001f)) return {0, 0};
    return {t.x / squared, t.y / squared};
}

// A paper colour wins over a paper texture. With neither set, result keeps what the centre ray
// wrote there, so the lines are drawn over the rendered image.
int paper(Color* result, RenderState* state, const InkCameraSettings& p, Vector3 paper_coordinate) {
    if (p.use_paper_color) {
        *result = p.paper_color;
    } else if (p.use_paper_texture) {
        mi_lookup_color_texture(result, state, p.paper_texture, &paper_coordinate);
    }
    return 1;
}

int ink(Color* result, const InkCameraSettings& p) {
    *result = p.ink_color;
    return 1;
}

InkSampleStore* find_store(int slot, const InkCameraParams* owner) {
    InkSampleStore* store = ink_tables.stores[slot];
    while (store && store->owner != owner)
        store = store->next;
    return store;
}

// Releases one instance's stores on a thread, or every instance's when owner is null.
void release_thread_stores(int slot, const InkCameraParams* owner) {
    for (InkSampleStore** link = &ink_tables.stores[slot]; *link;) {
        InkSampleStore* store = *link;
        if (owner && store->owner != owner) {
            link = &store->next;
            continue;
        }
        *link = store->next;
        mi_mem_int_release(source_position, __LINE__, store);
    }
}

void release_stores(const InkCameraParams* owner) {
    for (int t = 0; t < ink_tables.threads; ++t)
        release_thread_stores(t, owner);
}

void release_tables() {
    release_stores(nullptr);
    if (ink_tables.entries) mi_mem_int_release(source_position, __LINE__, ink_tables.entries);
    if (ink_tables.stores) mi_mem_int_release(source_position, __LINE__, ink_tables.stores);
    ink_tables.entries = nullptr;
    ink_tables.stores = nullptr;
    ink_tables.threads = 0;
}

void shader_init(RenderState* state, int* init_request) {
    print_start_up_line({"KX_Ink", camera_shaders_module, "1.00"});
    release_tables(); // a shader init not preceded by its exit
    const int threads = std::max(mi_par_nthreads(), 1);
    auto* entries = static_cast<PaddedExchangeEntry*>(mi_mem_int_allocate(
        source_position, __LINE__, static_cast<int>(threads * sizeof(PaddedExchangeEntry))));
    auto* stores = static_cast<InkSampleStore**>(mi_mem_int_allocate(
        source_position, __LINE__, static_cast<int>(threads * sizeof(InkSampleStore*))));
    if (!entries || !stores) {
        if (entries) mi_mem_int_release(source_position, __LINE__, entries);
        if (stores) mi_mem_int_release(source_position, __LINE__, stores);
        mi_error("inkCamera: no memory for the exchange of %d threads", threads);
    } else {
        for (int t = 0; t < threads; ++t) {
            entries[t].entry = InkExchangeEntry{INK_NO_CELLS, 1, 0, 0, 0, 0, 0, 0, 0, 0};
            stores[t] = nullptr;
        }
        ink_tables.entries = entries;
        ink_tables.stores = stores;
        ink_tables.threads = threads;
    }
    ink_frame_offset = 0;
    const int frame = state && state->camera ? state->camera->frame_number : 0;
    for (int k = 0; k < frame; ++k)
        ink_frame_offset = mi_random();
    if (init_request) *init_request = 1; // the stores are made per instance
}

// Every thread gets a store for this instance's ring.
void instance_init(RenderState* state, InkCameraParams* params) {
    ink_shared_params = copy_ink_camera_params(state, params);
    const int wanted = std::max(params->samples, 1);
    for (int t = 0; t < ink_tables.threads; ++t) {
        const InkSampleStore* kept = find_store(t, params);
        if (kept && kept->capacity >= wanted) continue;
        if (kept) release_thread_stores(t, params); // an instance init not preceded by its exit
        const int64_t bytes =
            sizeof(InkSampleStore) + static_cast<int64_t>(wanted) * sizeof(InkSample);
        if (bytes > 0x7fffffff) {
            mi_error("inkCamera: %d samples are too many for a ring", wanted);
            return;
        }
        auto* store = static_cast<InkSampleStore*>(
            mi_mem_int_allocate(source_position, __LINE__, static_cast<int>(bytes)));
        if (!store) {
            mi_error("inkCamera: no memory for a ring of %d samples", wanted);
            return;
        }
        *store = {params, wanted, reinterpret_cast<InkSample*>(store + 1), ink_tables.stores[t]};
        ink_tables.stores[t] = store;
    }
}

// Shades one sample; after_centre receives the exchange entry as the centre trace left it.
int shade_sample(Color* result, RenderState* state, const InkCameraSettings& p,
                 InkExchangeEntry& exchange, InkSampleStore& store,
                 InkExchangeEntry& after_centre) {
    const Vector3 paper_coordinate{state->raster_x / state->camera->x_resolution,
                                   state->raster_y / state->camera->y_resolution, 0};
    Vector3 centre_direction;
    mi_vector_to_camera(state, &centre_direction, &state->direction);
    float cx = state->raster_x, cy = state->raster_y;
    const Vector3 origin = state->origin; // every further ray starts where the lens was entered

    exchange.hatch_count = p.hatch_count;
    exchange.hatch_u = p.hatch_u;
    exchange.hatch_v = p.hatch_v;
    InkSample c =
        trace_sample(state, exchange, INK_LOAD_SETTINGS, origin, centre_direction, result);
    after_centre = exchange;
    // The hatch settings as the centre's surface left them: a lens further down the chain may
    // load another surface's settings on its own centre rays.
    const InkExchangeEntry& settings = after_centre;
    const Vector3 centre_point = state->point; // the probes' traces move it
    const float step = 1.0f / settings.hatch_count;
    if (c.instance == 0) c.code = INK_NO_CELLS;

    float darkness = 1 - (c.intensity * (p.bright_high - p.bright_low) + p.bright_low);
    if (!(darkness > thinnest_line)) darkness = thinnest_line;

    float width = p.line_width * darkness;
    if (c.instance != 0 && p.hatching && p.hatch_adapt) {
        width = p.line_width;
        const float limit = step / ((2 * p.line_width) / darkness);
        const HatchDensity density = probe_hatch_density(state, exchange, origin, cx, cy, c);
        if (density.found) {
            const float g = settings.hatch_u && settings.hatch_v ? std::max(density.du, density.dv)
                            : settings.hatch_u                   ? density.du
                                                                 : density.dv;
            if (g > limit) width = p.line_width / (g / limit);
        }
    }
    width = hundredth_at_most(width);

    if (p.wobble) {
        const HatchDirection direction = probe_hatch_direction(state, exchange, origin, cx, cy, c);
        if (direction.found && p.hatch_wobble) {
            const float n =
                fractal_noise_4d_normalized(centre_point.x, centre_point.y, centre_point.z, 0,
                                            p.noise_octaves, p.noise_persistence);
            const float shift = (n - 0.5f) * p.hatch_wobble_scale * p.wobble_amount;
            const RasterPoint s = shift_direction(settings, direction);
            cx += s.x * shift;
            cy += s.y * shift;
            if (p.width_noise) width = n * p.width_noise_scale * width;
            if (n < break_noise) width = thinnest_line;
        }
        width = hundredth_at_most(width);
    }

    if (p.edges && p.quick_edges) {
        for (int k = 0; k < p.quick_samples; ++k) {
            const InkSample s = trace_ring_ray(
                state, exchange, origin, ring_point(cx, cy, p.quick_radius, k, p.quick_samples));
            if (makes_edge(p, c, s)) return ink(result, p);
        }
        if (!p.hatching && c.code == INK_CELLS_VALID)
            return paper(result, state, p, paper_coordinate);
    }

    const int ring = std::min(p.samples, store.capacity);
    bool any_hit = false;
    for (int k = 0; k < ring; ++k) {
        bool missed = true;
        store.samples[k] =
            trace_ring_ray(state, exchange, origin, ring_point(cx, cy, width, k, ring), &missed);
        any_hit = any_hit || !missed;
    }
    if (!any_hit) return paper(result, state, p, paper_coordinate);

    if (p.edges && !p.quick_edges)
        for (int k = 0; k < ring; ++k)
            if (makes_edge(p, c, store.samples[k])) return ink(result, p);

    if (p.hatching && c.code == INK_CELLS_VALID) {
        for (int k = 0; k < ring; ++k)
            if (crosses_hatch_line(settings, c, store.samples[k])) return ink(result, p);
    }
    return paper(result, state, p, paper_coordinate);
}

} // namespace

// Copies the fields listed in INK_CAMERA_FIELDS, then forces them into ranges that the rest of the
// code relies on. Counts of at least 1 keep the divisions by the hatch count and by the ring size
// defined.
InkCameraSettings copy_ink_camera_params(RenderState* state, const InkCameraParams* params) {
    InkCameraSettings copy;
    INK_CAMERA_FIELDS(COPY_FIELD)
    for (float* f : {&copy.depth_threshold, &copy.normal_threshold, &copy.color_threshold,
                     &copy.wobble_amount, &copy.noise_persistence, &copy.hatch_wobble_scale,
                     &copy.width_noise_scale, &copy.break_scale})
        *f = zero_unless_positive(*f);
    for (int* n : {&copy.samples, &copy.noise_octaves, &copy.quick_samples, &copy.hatch_count})
        *n = std::max(*n, 1);
    copy.line_width = hundredth_at_most(copy.line_width);
    copy.quick_radius = hundredth_at_most(copy.quick_radius);
    copy.bright_low = unit_range(copy.bright_low);
    // Needs bright_low already clamped. A low of 0.6 with a high of 0.4 makes both 0.6, so the
    // range is never reversed and brighter surfaces never get wider lines.
    copy.bright_high = std::max(unit_range(copy.bright_high), copy.bright_low);
    return copy;
}

InkExchangeEntry* ink_exchange_entry() {
    const int slot = thread_slot();
    return slot < 0 ? nullptr : &ink_tables.entries[slot].entry;
}

bool hatch_line_between(int cell_a, int half_a, float value_a, int cell_b, int half_b,
                        float value_b, int count) {
    // The gap between two lines that each value lies in; the far side of the wrap lies a whole
    // count of gaps away.
    const int64_t gap_a = cell_a - half_a;
    // With count 10, cell 9 and half 0 at 0.98 give gap 9, while cell 0 and half 1 at 0.02 give
    // gap -1. The values differ by -0.96, so 10 is added and both gaps are 9: no line lies between
    // them.
    int64_t gap_b = cell_b - half_b;
    if (value_b - value_a > 0.5f) gap_b -= count;
    if (value_b - value_a < -0.5f) gap_b += count;
    return gap_a != gap_b;
}

// Null params mean the shader init, which must come first: an instance init fills the tables made
// there and does nothing while threads is 0.
SHADER_EXPORT void inkCamera_init(RenderState* state, InkCameraParams* params, int* init_request) {
    if (params == nullptr) {
        shader_init(state, init_request);
    } else {
        instance_init(state, params);
    }
}

SHADER_EXPORT void inkCamera_exit(RenderState*, InkCameraParams* params) {
    if (params) {
        release_stores(params);
    } else {
        release_tables();
    }
}

SHADER_EXPORT int inkCamera(Color* result, RenderState* state, InkCameraParams* params) {
    const InkCameraSettings p = copy_ink_camera_params(state, params);
    const int slot = thread_slot();
    InkSampleStore* store = slot < 0 ? nullptr : find_store(slot, params);
    if (!store) return 0; // the init reported why
    InkExchangeEntry& exchange = ink_tables.entries[slot].entry;
    InkExchangeEntry after_centre = exchange;
    const int answer = shade_sample(result, state, p, exchange, *store, after_centre);
    // A lens before this one in the chain reads the entry after its trace, as it reads the hit
    // the renderer hands back: both are this one's centre ray's.
    exchange = after_centre;
    return answer;
}
