// Structures drawn inside a closed object, the container: the container's material lets every ray
// pass, its volume shader tests the part of the ray inside against the content, and a content hit
// is shaded with the container's base material (lights, shadows inside, reflection, refraction).
// Written once; each shader pair instantiates it with a traits type, against the interface
// generation its library speaks:
//
//   struct IsosurfacePair {
//       using Block = Vol3DtxtParams;    // the parameter block; begins with `MaterialParams material`
//       using Content = SolidTextureSettings; // one per container instance; has `int max_hits`
//       using Tail = IsosurfaceTail;     // the pair's own fields of each thread's record
//       using Key = int;                 // what finds the record of a material call
//       using Record = VolumeRecord<IsosurfacePair>;
//       static Key call_key(RenderState*, Block*);   // the key of a material call
//       static Key record_key(const Record&);        // the key a record answers to
//       static int content_hit(RenderState*, Vector3 p0, Vector3 p1, Content*,
//                              Vector3* normal, Vector3* point, Record*, int near_side);
//       static void* allocate(std::size_t size);     // the pair's memory
//       static void release(void* block);
//       static void free_record(Record&);            // a record's own allocations
//       static void free_content(Content*);          // once per instance
//       // Optional: static constexpr bool adopts_block = true; a found record without a
//       // material block takes the calling block before anything else.
//   };
//   using Isosurface = ContainerShaders<IsosurfacePair>;
//
// The pair's shader init calls alloc_volume_lists, its instance init makes the content and calls
// add_instance_records, its shader exit calls free_volume_lists; its exported material and volume
// shaders call material_shader and volume_shader. Each instantiation has its own record lists.
// Records are per thread and touched only by their own thread's calls, so nothing is locked.
#pragma once

#include <cmath>
#include <cstddef>
#include <new>
#include <utility>

#include "accessors.h"
#include "records.h"
#include "refraction_helpers.h"
#include "renderer.h"
#include "trace_steps.h"
#include "vector_arithmetic.h"
#include "volume_helpers.h"
#if SHADER_INTERFACE_OLDER
#include "material.h"
#endif

// The part of a container's per-thread record that the framework reads and writes, then the pair's
// own fields, its content and the link to the next record of the same thread.
template <class Pair> struct VolumeRecord {
    MaterialParams* material = nullptr; // the container's block, set by its material shader
    float ior_to = 1;                   // beyond the container's surface
    float ior_from = 1;                 // the medium the ray came from
    Vector3 entry_normal{};             // where the current ray entered the container
    Vector3 hit_point{};                // content hit found by the volume shader (internal space)
    Vector3 hit_normal{};
    Vector3 shadow_entry{}; // where a shadow ray first crossed the container
    Vector3 probe_point{};  // where a light probe crossed the container
    Tag volume_tag = 0;     // the volume shader inside; learned from the first entering ray
    int saved_hit_ref = 0;
    int hit_kind = 0;    // 1: the content test gave the hit the entry normal
    int probe_count = 0; // 1 while a light probe is traced, counting its crossings
    int in_trace = 0;    // 1 while a content hit is shaded
    int depth = 0;       // content hits shaded along the current path
    int entered = 0;     // 1 while entry_normal holds the current entry
    int shadow_half = 0; // 1 between a shadow ray's two crossings
    int hit_found = 0;
    Tag instance_tag = 0; // the container's object instance
    // The light ray whose shadow ray set shadow_half: a shadow ray of another light ray starts
    // afresh.
    const RenderState* shadow_light_ray = nullptr;
    Vector3 shadow_light_origin{};
    Vector3 shadow_light_direction{};
    double shadow_light_distance = 0;
    typename Pair::Tail tail{};
    typename Pair::Content* content = nullptr;
    VolumeRecord* next = nullptr;
};

template <class Pair> class ContainerShaders {
  public:
    using Record = VolumeRecord<Pair>;
    using Block = typename Pair::Block;
    using Content = typename Pair::Content;
    using Key = typename Pair::Key;

    // The list heads, one per render thread, all empty. Lists that exist are kept.
    static void alloc_volume_lists() {
        if (heads_) return;
        const int count = render_thread_count();
        if (count < 1) return;
        void* memory = Pair::allocate(sizeof(Record*) * static_cast<std::size_t>(count));
        if (!memory) return;
        heads_ = static_cast<Record**>(memory);
        for (int i = 0; i < count; ++i) heads_[i] = nullptr;
        thread_count_ = count;
    }

    // Every record of every thread, highest thread first; each content once, with thread 0's
    // records; then the heads.
    static void free_volume_lists() {
        if (!heads_) return;
        for (int thread = thread_count_ - 1; thread >= 0; --thread) {
            Record* record = heads_[thread];
            while (record) {
                Record* next = record->next;
                Pair::free_record(*record);
                if (thread == 0 && record->content) Pair::free_content(record->content);
                record->~Record();
                Pair::release(record);
                record = next;
            }
        }
        Pair::release(heads_);
        heads_ = nullptr;
        thread_count_ = 0;
    }

    // One record per thread for a container instance, pushed at the head of each thread's list,
    // highest thread first; tail(record, thread) fills the pair's own fields. All or nothing: when
    // a record cannot be allocated, none is added and the result is false.
    template <class FillTail>
    static bool add_instance_records(Tag instance_tag, Content* content, FillTail tail) {
        if (!heads_ || !content) return false;
        Record* made = nullptr; // chained through next until all exist
        for (int thread = thread_count_ - 1; thread >= 0; --thread) {
            void* memory = Pair::allocate(sizeof(Record));
            if (!memory) {
                while (made) {
                    Record* next = made->next;
                    made->~Record();
                    Pair::release(made);
                    made = next;
                }
                return false;
            }
            Record* record = new (memory) Record{};
            record->instance_tag = instance_tag;
            record->content = content;
            tail(*record, thread);
            record->next = made;
            made = record;
        }
        for (int thread = 0; thread < thread_count_; ++thread) { // made holds thread 0 first
            Record* record = made;
            made = made->next;
            record->next = heads_[thread];
            heads_[thread] = record;
        }
        return true;
    }

    // The first record of the thread's list whose key is key (by_key) or whose volume tag is
    // volume_tag; none without lists, for a thread outside the table, or for volume tag 0.
    static Record* find_volume_record(Key key, int thread, Tag volume_tag, bool by_key) {
        if (!heads_ || thread < 0 || thread >= thread_count_) return nullptr;
        if (!by_key && volume_tag == 0) return nullptr;
        for (Record* record = heads_[thread]; record; record = record->next) {
            if (by_key ? Pair::record_key(*record) == key : record->volume_tag == volume_tag) {
                return record;
            }
        }
        return nullptr;
    }

    // Thread t's list, first record first (for set-up and tests).
    static Record* thread_list(int thread) {
        if (!heads_ || thread < 0 || thread >= thread_count_) return nullptr;
        return heads_[thread];
    }
    static int thread_count() { return thread_count_; }

    // Where volume_refraction_index stores the inside volume's tag of an entering ray.
    static int* volume_record_slot(RenderState* state, void* key) {
        Record* record =
            find_volume_record(*static_cast<const Key*>(key), thread_index(state), 0, true);
        return record ? reinterpret_cast<int*>(&record->volume_tag) : nullptr;
    }

    // Near side unless the caller leaves it to the ray: near for reflection rays and at even
    // depth, far (the ray leaves a piece of content) otherwise.
    static bool near_side(const RenderState* state, const Record& record, int near_flag) {
        return near_flag != 0 || state->ray_type == RAY_REFLECT || record.depth % 2 == 0;
    }

    static int material_shader(Color* result, RenderState* state, Block* block) {
        MaterialParams* material = &block->material;
        const Key key = Pair::call_key(state, block);
        Record* record = find_volume_record(key, thread_index(state), 0, true);
        if constexpr (adopts_block()) {
            if (record && !record->material) record->material = material;
        }
        if (!record || !record->content) return transparent_base_material(result, state, material);
        if (record->probe_count != 0) {
            record->probe_count += 1;
            record->probe_point = state->point;
            return 1;
        }
        if (state->ray_type == RAY_SHADOW) return shadow_crossing(result, state, material, record, key);
        if (record->in_trace) return leave_from_inside(result, state, material, record);
        return pass_through(result, state, material, record, key);
    }

    static int volume_shader(Color*, RenderState* state) {
        if (state->ray_type == RAY_LIGHT || state->ray_type == RAY_SHADOW) return 1;
        Record* record = find_volume_record(Key{}, thread_index(state), state->volume_tag, false);
        if (!record || !record->content || record->probe_count != 0 || record->in_trace) return 1;
        RaySegment segment;
        RenderState* used = volume_ray_segment(state, &segment, record->instance_tag);
        const Vector3 start = *segment.start, end = *segment.end;
        if (Pair::content_hit(used, start, end, record->content, &record->hit_normal,
                              &record->hit_point, record, 0)) {
            record->hit_found = 1;
        }
        return 1;
    }

    // Shades a content hit as a surface of the container's material; secondary rays while depth is
    // below the content's max_hits. top: the call from the container's own pass-through.
    static int shade_volume_hit(Color* result, RenderState* state, Vector3 hit, Record* record,
                                bool top) {
        MaterialParams* block = record->material;
        if (!block) return 1;
        MaterialParams copy = *block;
        const Vector3 kept_normal = state->normal, kept_geometric = state->geometric_normal;
        const Vector3 kept_point = state->point, kept_direction = state->direction;
        const float kept_dot = state->normal_dot_dir;
        const auto kept_back_side = state->back_side;
        const double kept_distance = state->distance;

        state->normal = state->geometric_normal = record->hit_normal;
        state->point = hit;
        state->normal_dot_dir = dot(record->hit_normal, kept_direction);
        state->distance = length(hit - state->origin);
        state->direction = normalized_unless_zero(hit - state->origin);
        mi_mtl_textures(state, &copy, block, &state->normal, &state->normal_dot_dir);
        mi_mtl_static_blur(state, &copy);
        state->back_side = dot(state->direction, state->normal) >= 0 ? 1 : 0;

        const bool reflection = state->ray_type == RAY_REFLECT;
        if (!reflection) record->depth += 1;
        record->in_trace = 1;
        light_volume_hit(result, state, &copy, record);
        if (top) {
            record->saved_hit_ref = state->hit_ref_a;
            state->hit_ref_a = 0;
        }
        if (!reflection) std::swap(record->ior_to, record->ior_from);
        if (record->depth < record->content->max_hits) {
            trace_mtl_reflection(result, state, &copy);
            trace_mtl_refraction(result, state, &copy, record->ior_to, record->ior_from);
        }
        if (top) {
            state->hit_ref_a = record->saved_hit_ref;
            record->saved_hit_ref = 0;
            record->in_trace = 0;
            record->depth = 0;
        } else if (!reflection) {
            record->depth -= 1;
        }

        state->normal = kept_normal;
        state->geometric_normal = kept_geometric;
        state->point = kept_point;
        state->normal_dot_dir = kept_dot;
        state->back_side = kept_back_side;
        state->distance = kept_distance;
        state->direction = kept_direction;
        return 1;
    }

    // The base material's illumination at a content hit, with the content's own shadows.
    static void light_volume_hit(Color* result, RenderState* state, MaterialParams* copy,
                                 Record* record) {
        if (copy->transparency >= 1) {
            *result = {0, 0, 0, 0};
            return;
        }
        if (copy->mode == 0 || shading_reduced(state)) {
            *result = copy->diffuse;
            result->a = 1;
            return;
        }
        *result = copy->ambient;
        const ParamArray<Tag>& lights = record->material->lights;
        for (int k = 0; k < lights.count; ++k) {
            const Tag light = *array_element(lights, k);
            Color color;
            Vector3 direction;
            float cosine;
            if (!mi_trace_light(&color, &direction, &cosine, state, light)) continue;
            if (!record->hit_kind && !volume_light_transmission(state, &color, light, copy, record)) {
                continue;
            }
            add_product_rgb(result, copy->diffuse, color, cosine);
            if (copy->mode == 2) {
                const float s = static_cast<float>(mi_phong_specular(copy->shiny, state, &direction));
                add_product_rgb(result, copy->specular, color, s);
            } else if (copy->mode == 3) {
                float s = 0, f = 0;
                mi_fresnel_specular(&s, &f, copy->shiny, state, &direction, 1.0f, 1.0f);
                const Color& k_s = copy->specular;
                const Color weight = {k_s.r + (1 - k_s.r) * f, k_s.g + (1 - k_s.g) * f,
                                      k_s.b + (1 - k_s.b) * f, 0};
                add_product_rgb(result, weight, color, s);
            }
        }
        result->a = 1;
    }

    // The shadow the content casts inside the container on a light reaching a content hit: 0 when
    // no light arrives, else 1 with the light colour dimmed where content blocks it.
    static int volume_light_transmission(RenderState* state, Color* light_color, Tag light,
                                         MaterialParams* copy, Record* record) {
        Vector3 light_origin{}, light_direction{};
        void* parameters = nullptr;
        mi_light_info(light, &light_origin, &light_direction, &parameters);
        if (!parameters) return 1;
        const LightParams& params = *static_cast<const LightParams*>(parameters);

        const bool directional = std::fabs(light_direction.x) >= 0.0001f ||
                                 std::fabs(light_direction.y) >= 0.0001f ||
                                 std::fabs(light_direction.z) >= 0.0001f;
        Vector3 probe_origin, probe_direction;
        if (directional) {
            probe_origin = state->point - light_direction * 1000.0f;
            probe_direction = light_direction;
        } else {
            probe_origin = light_origin;
            probe_direction = normalized_unless_zero(state->point - light_origin);
        }
        {
            FieldOverride<Vector3> from_light(&state->point, probe_origin);
            FieldOverride<int> own_point(&state->hit_ref_a, 0);
            record->probe_count = 1;
            Color scratch = {0, 0, 0, 0};
            mi_trace_refraction(&scratch, state, &probe_direction);
        }
        record->probe_count -= 1;
        if (record->probe_count <= 0) { // the probe never reached this container
            record->probe_count = 0;
            return 1;
        }
        record->probe_count = 0;

        if (!(length(state->point - record->probe_point) >= 0.06f)) return 1;
        if (!params.shadows || !(params.shadow_factor < 1.0f)) return 1;
        Vector3 normal, point;
        if (!Pair::content_hit(state, state->point, record->probe_point, record->content, &normal,
                               &point, record, 1)) {
            return 1;
        }
        const float t = copy->transparency;
        const Color& d = copy->diffuse;
        Color filter;
        if (t >= 0.5f) {
            const float k = (t - 0.5f) * 2;
            filter = {d.r * (1 - k) + k, d.g * (1 - k) + k, d.b * (1 - k) + k, 0};
        } else {
            filter = {d.r * 2 * t, d.g * 2 * t, d.b * 2 * t, 0};
        }
        const float f = params.shadow_factor;
        if (std::fabs(filter.r) >= 0.0001f || std::fabs(filter.g) >= 0.0001f ||
            std::fabs(filter.b) >= 0.0001f) {
            const Color dim = {filter.r * (1 - f) + f, filter.g * (1 - f) + f,
                               filter.b * (1 - f) + f, 0};
            multiply_rgb(light_color, dim);
        } else if (f == 0) {
            return 0;
        } else {
            scale_rgb(light_color, f);
        }
        return 1;
    }

  private:
    static constexpr bool adopts_block() {
        if constexpr (requires { Pair::adopts_block; }) {
            return Pair::adopts_block;
        } else {
            return false;
        }
    }

    static int render_thread_count() {
#if SHADER_INTERFACE_OLDER
        return mi_par_nthreads();
#else
        return get_no_threads();
#endif
    }

    // A container without records: its base material, fully transparent and not reflecting,
    // shaded on a copy so that the block, which every thread reads, is never written.
    static int transparent_base_material(Color* result, RenderState* state,
                                         MaterialParams* block) {
        if (is_photon_ray(state->ray_type)) {
            return soft_material(result, state, block); // photons: the base material's own
        }
#if SHADER_INTERFACE_NEWER
        // A newer block holds its arrays as pointers, so its copy is the whole material, and the
        // renderer's base material shades it: the irradiance it adds is the host's to compute.
        MaterialParams whole = *block;
        whole.transparency = 1;
        whole.reflectivity = 0;
        return soft_material(result, state, &whole);
#else
        return soft_material_see_through(result, state, block);
#endif
    }

    // A ray sent from a content hit reached the wall from inside: more content on its way, or on
    // outward unchanged.
    static int leave_from_inside(Color* result, RenderState* state, MaterialParams* block,
                                 Record* record) {
        const float kept_ior_to = state->ior_to;
        Vector3 direction = state->direction;
        Vector3 hit;
        if (Pair::content_hit(state, state->origin, state->point, record->content,
                              &record->hit_normal, &hit, record, 0)) {
            return shade_volume_hit(result, state, hit, record, false);
        }
        state->ior_to = state->ior_from;
        state->reflection_depth -= 1;
        trace_mirror(result, state, &direction, block->reflect_env_only != 0);
        state->ior_to = kept_ior_to;
        return 1;
    }

    static const RenderState* nearest_light_ray(const RenderState* state) {
        for (const RenderState* s = state->parent; s; s = s->parent) {
            if (s->ray_type == RAY_LIGHT) return s;
        }
        return nullptr;
    }

    static bool same_light_ray(const Record& record, const RenderState* light_ray) {
        const auto same = [](Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
        return record.shadow_light_ray == light_ray &&
               same(record.shadow_light_origin, light_ray->origin) &&
               same(record.shadow_light_direction, light_ray->direction) &&
               record.shadow_light_distance == light_ray->distance;
    }

    // A shadow ray crossing the wall: the first crossing of a light ray lets the light pass, the
    // second filters it by the container's material when content lies between the two.
    static int shadow_crossing(Color* result, RenderState* state, MaterialParams* block,
                               Record* record, Key key) {
        if (segment_shadows(state->options)) {
            float ior_in = 1, ior_out = 1;
            volume_refraction_index(state, block, &ior_in, &ior_out, volume_record_slot, &key);
            mi_trace_shadow_seg(result, state);
        }
        if (!mi_mtl_is_casting_shadow(state, block)) return 1;
        const RenderState* light_ray = nearest_light_ray(state);
        if (!light_ray || light_ray->instance_tag == record->instance_tag) return 1;
        if (!record->shadow_half || !same_light_ray(*record, light_ray)) {
            record->shadow_half = 1;
            record->shadow_light_ray = light_ray;
            record->shadow_light_origin = light_ray->origin;
            record->shadow_light_direction = light_ray->direction;
            record->shadow_light_distance = light_ray->distance;
            record->shadow_entry = state->point;
            return 1;
        }
        record->shadow_half = 0;
        record->shadow_light_ray = nullptr;
        Vector3 normal, point;
        if (!Pair::content_hit(state, record->shadow_entry, state->point, record->content, &normal,
                               &point, record, 0)) {
            return 1;
        }
        MaterialParams copy = *block;
        mi_mtl_textures(state, &copy, block, &state->normal, &state->normal_dot_dir);
        mi_mtl_static_blur(state, &copy);
        return mi_mtl_compute_shadow(result, &copy);
    }

    // The container's surface is entered or left: the ray goes straight on, and a content hit the
    // volume shader found on the inside part replaces what was seen through.
    static int pass_through(Color* result, RenderState* state, MaterialParams* block,
                            Record* record, Key key) {
        float ior_in = 1, ior_out = 1;
        volume_refraction_index(state, block, &ior_in, &ior_out, volume_record_slot, &key);
        record->material = block;
        record->ior_to = ior_out;
        record->ior_from = ior_in;
        record->hit_found = 0;
        if (!record->entered) {
            record->entry_normal = state->normal;
            record->entered = 1;
        }
        MaterialParams copy = *block;
        copy.transparency = 1;
        copy.reflectivity = 0;
        state->refraction_depth -= 1;
        mi_mtl_refraction(result, state, &copy, 1.0, 1.0);
        record->entered = 0;
        if (record->hit_found) {
            shade_volume_hit(result, state, record->hit_point, record, true);
            record->hit_found = 0;
        } else if (std::fabs(result->r) < 0.0001f && std::fabs(result->g) < 0.0001f &&
                   std::fabs(result->b) < 0.0001f) {
            ask_outer_shader(result, state);
        }
        return 1;
    }

    // Nothing was seen through: the nearest ancestor's outer shader, as a material on that
    // ancestor's state with its direction reversed, gives the colour.
    static void ask_outer_shader(Color* result, RenderState* state) {
        for (RenderState* s = state->parent; s; s = s->parent) {
            if (s->outer_shader_tag == 0) continue;
            FieldOverride<Vector3> reversed(&s->direction, -s->direction);
            mi_call_shader(result, 4, s, s->outer_shader_tag);
            return;
        }
    }

    static inline Record** heads_ = nullptr;
    static inline int thread_count_ = 0;
};
