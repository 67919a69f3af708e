// The one-time build of a fur instance: the hairs into internal space, the skin sampled under
// each root, lengths measured, the box fitted and every segment entered into the grid.
#include "fur_build.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "fur_memory.h"
#include "vector_arithmetic.h"

namespace {

// A layer travels as its number plus 1 in one decimal digit, so 8 is the last that fits: density
// layer 9 would give 10 * 100000 and read back as one more length layer.
constexpr int highest_digit_layer = 8;
constexpr float shortest_length = 1e-8f;
constexpr float unsampled_ambience = 0.3f;
// The segment entered is lengthened by this factor about its middle, to cover the joints.
constexpr float joint_cover = 1.1f;
constexpr int progress_step = 1000;
// The box of a fur without kept points: inverted, so that no line meets it.
constexpr double empty_box = 100000;

// Every build runs under this lock; a build's sampling rays may build other instances inside it
// on the same thread.
std::recursive_mutex build_mutex;
int build_depth = 0; // builds under way on the thread that holds the lock

// What the lock's holder has done with an instance whose needs_build is still set.
enum BuildStep : int { fur_build_waiting = 0, fur_build_running = 1, fur_build_done = 2 };

// The acquire load pairs with the release store in build_pending_fur_instances: a thread that
// reads 0 here also sees the finished hairs, box and cells.
bool waits_for_build(FurInstance* instance) {
    return std::atomic_ref<int>(instance->needs_build).load(std::memory_order_acquire) != 0;
}

float intensity(const Color& c) {
    return (c.r + c.g + c.b) / 3;
}

float slot_value(const FurThreadRecord& record, int slot, int from_alpha) {
    const Color& c = record.texture_slots[slot];
    return from_alpha ? c.a : intensity(c);
}

// tint_by_skin is not among these: alone it needs one sample for the whole fur, whereas the
// choices listed here can differ from root to root.
bool samples_every_hair(const FurVolParams& p) {
    return p.diffuse_from_skin || p.base_from_skin || p.specular_from_skin || p.length_texture ||
           p.density_texture || p.thickness_texture || p.diffuse_texture || p.tip_color_texture;
}

// Traces from the middle of the first segment through the root into the skin; a furSkin surface
// there fills the record, else it keeps the defaults set here.
void sample_skin(RenderState* sampling, const FurHair& hair, FurThreadRecord* record,
                 const FurVolParams& p, int code) {
    // d runs from the second point to the root, so with points at heights 0 and 2 the ray starts
    // at 1 and heads down into the skin.
    Vector3 d = hair.points[0] - hair.points[1];
    const Vector3 start = hair.points[1] + d * 0.5f;
    d = normalized_unless_zero(d);
    // The record is reused from hair to hair, so without this reset a ray that meets no furSkin
    // would hand on the previous hair's values. A slot of 1 leaves length and thickness as they
    // are.
    record->skin_ambient = p.base_color;
    record->skin_diffuse = p.diffuse_color;
    record->skin_specular = p.specular_color;
    record->skin_ambience.r = record->skin_ambience.g = record->skin_ambience.b =
        unsampled_ambience;
    for (Color& slot : record->texture_slots)
        slot = {1, 1, 1, 1};
    sampling->hit_ref_a = 0;
    sampling->hit_ref_b = 0;
    sampling->direction = d;
    sampling->aux_flag = 0;
    // furSkin decodes this word into the layers and the instance id, and through the id finds this
    // thread's record, which it fills only in FUR_SAMPLING mode.
    sampling->user_word = code;
    sampling->point = start;
    sampling->ray_type = RAY_REFLECT;
    Color traced;
    mi_trace_reflection(&traced, sampling, &d);
}

// The hair's colours, length, survival, thickness and tip colour from the record of its sample.
void take_sample(FurInstance* instance, int i, const FurThreadRecord& record,
                 const FurVolParams& p, float* lengths, int* seed) {
    FurHair& hair = instance->hairs[i];
    if (p.diffuse_from_skin) hair.diffuse_color = record.skin_diffuse;
    else if (p.diffuse_texture) hair.diffuse_color = record.texture_slots[fur_slot_diffuse];
    else hair.diffuse_color = p.diffuse_color;
    if (p.base_from_skin) {
        hair.base_color = record.skin_ambient;
    } else {
        hair.base_color = p.base_color;
        if (p.tint_by_skin) multiply_rgb(&hair.base_color, record.skin_ambience);
    }
    hair.specular_color = p.specular_from_skin ? record.skin_specular : p.specular_color;
    if (p.length_texture && lengths)
        lengths[i] = slot_value(record, fur_slot_length, p.length_from_alpha);
    // The slot's value is the chance that the hair survives: 0.25 keeps about one in four. With
    // the fixed starting seed and the same texture values, the same hairs survive each time.
    if (p.density_texture) {
        const float v = slot_value(record, fur_slot_density, p.density_from_alpha);
        const float draw = fur_random(seed);
        if (instance->keep) instance->keep[i] = draw < v ? 1 : 0;
    }
    if (p.thickness_texture && instance->thickness_scale)
        instance->thickness_scale[i] = slot_value(record, fur_slot_thickness,
                                                  p.thickness_from_alpha);
    if (p.tip_color_texture && instance->tip_colors)
        instance->tip_colors[i] = record.texture_slots[fur_slot_tip_color];
}

// The largest radius hair i is drawn or entered with, its thickness scale applied.
double widest_radius(const FurInstance& instance, int i) {
    const FurVolParams& p = instance.params;
    double radius = std::max(p.root_radius, p.tip_radius);
    if (p.thickness_texture > 0 && instance.thickness_scale) radius *= instance.thickness_scale[i];
    return radius > 0 ? radius : 0; // a scale below 0 (or not a number) draws nothing
}

// For hairs that get no sample of their own. With the tint, the record still holds the ambience of
// the one hair that was sampled, and it serves this hair too.
void take_parameters(FurHair& hair, const FurThreadRecord& record, const FurVolParams& p) {
    hair.base_color = p.base_color;
    if (p.tint_by_skin) multiply_rgb(&hair.base_color, record.skin_ambience);
    hair.diffuse_color = p.diffuse_color;
    hair.specular_color = p.specular_color;
}

// Walks the grid five times, along the segment's axis and along four lines a quarter turn apart at
// the hair's radius, so that cells reached by the hair's width are entered too.
void enter_segment(FurInstance* instance, int i, int j, float root_radius, float tip_radius,
                   float profile_exponent) {
    const FurHair& hair = instance->hairs[i];
    const Vector3 a = hair.points[j], b = hair.points[j + 1];
    const Vector3 m = (a + b) * 0.5f;
    // A segment from 0 to 10 has its middle at 5 and becomes -0.5 to 10.5.
    const Vector3 a1 = m + (a - m) * joint_cover;
    const Vector3 b1 = m + (b - m) * joint_cover;
    fur_grid_walk(instance, &hair, i, a1, b1, j, nullptr);
    const Vector3 d = a1 - b1;
    // A segment along z has no (-d.y, d.x, 0): its perpendicular is taken in the y-z plane.
    Vector3 u = {-d.y, d.x, 0};
    if (length(u) <= 1e-6f * length(d)) u = {0, -d.z, d.y};
    u = normalized_unless_zero(u);
    const Vector3 w = normalized_unless_zero(cross(u, d));
    const float t0 = hair.length_params[j];
    // length_params holds one entry per segment and none for the tip, so the fraction at the
    // hair's last point is given here as 1.
    const float t1 = j + 1 == hair.segment_count ? 1 : hair.length_params[j + 1];
    const float ra = width_profile(root_radius, tip_radius, profile_exponent, t0);
    const float rb = width_profile(root_radius, tip_radius, profile_exponent, t1);
    for (Vector3 v : {u, u * -1.0f, w, w * -1.0f})
        fur_grid_walk(instance, &hair, i, a1 + v * ra, b1 + v * rb, j, nullptr);
}

} // namespace

// Length layer 2, density 0, thickness 0, diffuse 1, tip colour 0 and id 7 give 3112107, which
// decode_fur_skin_code splits back into the same numbers. The id must stay below 100, or it would
// spill into the tip colour's digit.
int fur_packed_code(const FurVolParams& copy, int id) {
    return (copy.length_texture + 1) * 1000000 + (copy.density_texture + 1) * 100000 +
           (copy.thickness_texture + 1) * 10000 + (copy.diffuse_texture + 1) * 1000 +
           (copy.tip_color_texture + 1) * 100 + id;
}

const char* fur_layer_beyond_code(const FurVolParams& copy) {
    if (copy.length_texture > fur_longest_length_layer) return "length_texture";
    if (copy.density_texture > highest_digit_layer) return "density_texture";
    if (copy.thickness_texture > highest_digit_layer) return "thickness_texture";
    if (copy.diffuse_texture > highest_digit_layer) return "diffuse_texture";
    if (copy.tip_color_texture > highest_digit_layer) return "tip_color_texture";
    return nullptr;
}

// Forms a * seed mod m without leaving 32 bits: m equals a * q + r, so the split product stays in
// range and at worst falls below zero, which adding m repairs.
float fur_random(int* seed) {
    // The mask lets a seed of 0 be used: the generator multiplies, so a state of 0 would stay 0
    // for good.
    constexpr int mask = 123459876, a = 16807, m = 2147483647, q = 127773, r = 2836;
    constexpr float scale = 1.0f / 2147483648.0f; // the float nearest to 1 / m
    *seed ^= mask;
    const int k = *seed / q;
    *seed = a * (*seed - k * q) - r * k;
    if (*seed < 0) *seed += m;
    const float value = static_cast<float>(*seed) * scale;
    *seed ^= mask;
    return value;
}

// The first test needs no lock once the fur is built. Behind the lock each instance is tested
// again, because another thread may have built it meanwhile. A sampling ray can re-enter here, and
// build_depth then leaves the release to the outermost call.
void build_pending_fur_instances(RenderState* state, FurInstance* instance) {
    if (!waits_for_build(instance)) return;
    std::lock_guard<std::recursive_mutex> hold(build_mutex);
    ++build_depth;
    for (FurInstance* p = newest_fur_instance(); p; p = p->next) {
        // building keeps a nested call away from an instance whose build is under way or done
        // further up the stack, since needs_build stays set until the release.
        if (!p->cells || p->building != fur_build_waiting || !waits_for_build(p)) continue;
        FurThreadRecord* record = fur_thread_record(p, state);
        if (!record) continue;
        p->building = fur_build_running;
        build_fur_instance(state, p, record);
        p->building = fur_build_done;
    }
    // Built furs are released to other threads only once every build has run: a thread that
    // renders one of them could otherwise hold its cache lock while waiting for this lock.
    if (--build_depth > 0) return;
    for (FurInstance* p = newest_fur_instance(); p; p = p->next) {
        if (p->building != fur_build_done) continue;
        p->building = fur_build_waiting;
        std::atomic_ref<int>(p->needs_build).store(0, std::memory_order_release);
    }
}

// The order matters: points must be in internal space before sampling rays start from them,
// lengths must be scaled before the box is fitted, and the box fixes the cell size from which the
// centres are computed.
void build_fur_instance(RenderState* state, FurInstance* instance, FurThreadRecord* record) {
    const FurVolParams& p = instance->params;
    int seed = fur_build_seed;
    hairs_from_world(state, instance);
    // In this mode furSkin fills the record instead of shading, and a furVol call on this thread
    // for this instance returns at once. FUR_NORMAL at the end gives both back their usual work.
    record->mode = FUR_SAMPLING;
    record->skin_ambience.r = record->skin_ambience.g = record->skin_ambience.b = 1;
    float* lengths = nullptr;
    if (p.length_texture && instance->hair_count > 0) {
        lengths = fur_allocate<float>(static_cast<std::size_t>(instance->hair_count));
        if (!lengths)
            mi_warning("furVol: no memory for the lengths of fur %d; its hairs keep theirs\n",
                       instance->id);
    }
    // Sampling rays start inside this fur's container, whichever call runs the build.
    RenderState sampling = *state;
    sampling.volume_tag = instance->key;
    const int code = fur_packed_code(p, instance->id);
    const bool every_hair = samples_every_hair(p);
    bool tint_sampled = false;
    for (int i = 0; i < instance->hair_count; ++i) {
        FurHair& hair = instance->hairs[i];
        if (hair.segment_count < 1) continue;
        // With the tint alone one sample (the first hair that can be sampled) serves every hair.
        if (every_hair || (p.tint_by_skin && !tint_sampled)) {
            sample_skin(&sampling, hair, record, p, code);
            take_sample(instance, i, *record, p, lengths, &seed);
            tint_sampled = true;
        } else {
            take_parameters(hair, *record, p);
        }
    }
    hair_length_params(instance, p.length_texture > 0 && lengths, lengths);
    fur_bounds(instance);
    fur_cell_centres(instance);
    mi_info("Fur Subdivision...\n");
    fur_subdivide(instance, p, p.thickness_texture > 0);
    fur_release(lengths);
    mi_info("Initialization Completed\n");
    record->mode = FUR_NORMAL;
}

void hairs_from_world(RenderState* state, FurInstance* instance) {
    for (int i = 0; i < instance->hair_count; ++i) {
        FurHair& hair = instance->hairs[i];
        for (int k = 0; hair.segment_count >= 1 && k <= hair.segment_count; ++k)
            mi_point_from_world(state, &hair.points[k], &hair.points[k]);
    }
}

void hair_length_params(FurInstance* instance, bool scale, const float* lengths) {
    for (int i = 0; i < instance->hair_count; ++i) {
        if (!fur_hair_kept(instance, i)) continue;
        FurHair& hair = instance->hairs[i];
        const int n = hair.segment_count;
        if (scale) {
            // Scaling about the root keeps the hair's shape and its place on the skin: with a
            // factor of 0.5 a point 4 from the root ends up 2 from it.
            const Vector3 root = hair.points[0];
            for (int k = 1; k <= n; ++k)
                hair.points[k] = root + (hair.points[k] - root) * lengths[i];
        }
        double total = 0;
        for (int k = 0; k < n; ++k)
            total += length(hair.points[k + 1] - hair.points[k]);
        hair.length = static_cast<float>(total);
        // Segments of 1, 1 and 2 give a length of 4 and the fractions 0, 0.25 and 0.5, one for the
        // start of each segment.
        hair.length_params[0] = 0;
        double along = 0;
        for (int k = 1; k < n; ++k) {
            along += length(hair.points[k] - hair.points[k - 1]);
            hair.length_params[k] =
                hair.length > shortest_length ? static_cast<float>(along / hair.length) : 0;
        }
    }
}

void fur_bounds(FurInstance* instance) {
    bool first = true;
    double widest = 0;
    for (int a = 0; a < 3; ++a) {
        instance->box_min[a] = empty_box;
        instance->box_max[a] = -empty_box;
    }
    for (int i = 0; i < instance->hair_count; ++i) {
        if (!fur_hair_kept(instance, i)) continue;
        widest = std::max(widest, widest_radius(*instance, i));
        const FurHair& hair = instance->hairs[i];
        for (int k = 0; k <= hair.segment_count; ++k) {
            const double c[3] = {hair.points[k].x, hair.points[k].y, hair.points[k].z};
            for (int a = 0; a < 3; ++a) {
                if (first || c[a] < instance->box_min[a]) instance->box_min[a] = c[a];
                if (first || c[a] > instance->box_max[a]) instance->box_max[a] = c[a];
            }
            first = false;
        }
    }
    // The hairs' surfaces stand out of their points by their radii: a ray passing beside the
    // points within a radius must still cross the box (fur along a line has a flat box).
    for (int a = 0; a < 3 && !first; ++a) {
        instance->box_min[a] -= widest;
        instance->box_max[a] += widest;
    }
    const int r = instance->cells_per_axis;
    for (int a = 0; a < 3; ++a) {
        instance->cell_size[a] = (instance->box_max[a] - instance->box_min[a]) / float(r);
        instance->half_cell[a] = instance->cell_size[a] * 0.5;
    }
    instance->resolution = r;
    instance->last_cell = r - 1;
}

void fur_cell_centres(FurInstance* instance) {
    const int r = instance->resolution;
    auto centre = [&](int a, int x) {
        const float low = static_cast<float>(instance->cell_size[a] * x + instance->box_min[a]);
        const float high =
            static_cast<float>(instance->cell_size[a] * (x + 1) + instance->box_min[a]);
        return (low + high) / 2;
    };
    for (int x = 0; x < r; ++x)
        for (int y = 0; y < r; ++y)
            for (int z = 0; z < r; ++z) {
                // z runs fastest: with r = 10, cell (1, 2, 3) is at index 123.
                FurCell& cell = instance->cells[(x * r + y) * r + z];
                cell.center[0] = centre(0, x);
                cell.center[1] = centre(1, y);
                cell.center[2] = centre(2, z);
            }
}

void fur_subdivide(FurInstance* instance, const FurVolParams& copy, bool thick) {
    for (int c = 0; c < instance->cell_count; ++c)
        instance->cells[c].entry_count = 0;
    for (int i = 0; i < instance->hair_count; ++i) {
        if (!fur_hair_kept(instance, i)) continue;
        // 100LL keeps the percentage in 64 bits, as i * 100 in an int would overflow above hair
        // 21474836. The message appears only when the hair at a multiple of 1000 is kept.
        if (i % progress_step == 0)
            mi_info("progress : %i\n", static_cast<int>(i * 100LL / instance->hair_count));
        float root_radius = copy.root_radius, tip_radius = copy.tip_radius;
        if (thick && instance->thickness_scale) {
            root_radius *= instance->thickness_scale[i];
            tip_radius *= instance->thickness_scale[i];
        }
        for (int j = 0; j < instance->hairs[i].segment_count; ++j)
            enter_segment(instance, i, j, root_radius, tip_radius, copy.profile_exponent);
    }
}
