// Vol3DtxtMat and Vol3DtxtVol: inside a container, the surface where a solid texture of the
// container's material, read as a density and optionally faded out toward a sphere around the
// object's origin, crosses a threshold. Rays are marched through the container to find it.
#include <cmath>
#include <numbers>

#include "accessors.h"
#include "export.h"
#include "KX_Vol3Dtxt.h"
#include "renderer.h"
#include "start_up_line.h"
#include "vector_arithmetic.h"

namespace {

// Finds the point where a ray segment crosses a density threshold and returns it with a normal
// taken from the density's gradient. Instance init gives the block an id, checks for a solid
// texture and stores settings in records shared across threads. While rendering, the container
// framework calls content_hit, which marches the segment through solid_density, first coarsely and
// then finely. The id links a block to its records, so the lists must be allocated before any
// instance is set up, and the ids restart only once the lists are freed.
constexpr const char* memory_source = "KX_Vol3Dtexture";
// Distance between the two density samples of a difference, in the space of state->point.
constexpr float gradient_step = 0.05f;
// Compared with the raw differences, which are not divided by the step: 0.1 over 0.05 means a
// density slope of 2 per unit.
constexpr float weak_gradient = 0.1f;

// Gives the instances their ids; back to 0 when the shader exits, so that another render in the
// same process sets its instances up again.
int instance_counter = 0;

struct Vol3DtxtCopy {
    VOL3DTXT_FIELDS(DECLARE_FIELD)
};

Vol3DtxtCopy copy_vol3dtxt_params(RenderState* state, const Vol3DtxtParams* params) {
    Vol3DtxtCopy copy;
    VOL3DTXT_FIELDS(COPY_FIELD)
    return copy;
}

void fill_settings(SolidTextureSettings* s, const Vol3DtxtCopy& copy, const RenderState* state) {
    s->threshold = copy.threshold;
    s->falloff = copy.falloff;
    s->use_intensity = copy.use_intensity;
    // At least 3, so that the loops from 1 to steps - 1 have samples to take. With 20 steps, step
    // is 0.05 and step2 0.0025.
    s->steps = copy.steps < 3 ? 3 : copy.steps;
    s->step = 1.0f / static_cast<float>(s->steps);
    s->step2 = s->step * s->step;
    // Keeps the later division by the radius away from zero; a NaN also ends up at the minimum.
    s->falloff_radius = copy.falloff_radius >= 0.0001f ? copy.falloff_radius : 0.0001f;
    s->max_hits = state->options->max_trace_depth + 5;
}

void setup_vol3dtxt_instance(RenderState* state, const Vol3DtxtCopy& copy, Vol3DtxtParams* block) {
    if (block->id != 0) return; // already set up
    // Assigned before the checks below, so an instance that fails them is not tried again until
    // its exit resets the id.
    block->id = ++instance_counter;
    if (!find_solid_texture(&block->material)) {
        mi_warning("Cannot find 3D texture");
        return;
    }
    auto* settings =
        static_cast<SolidTextureSettings*>(IsosurfacePair::allocate(sizeof(SolidTextureSettings)));
    if (!settings) return;
    fill_settings(settings, copy, state);
    const int id = block->id;
    // The callback writes the id into each new record, because record_key compares that field with
    // the block's id.
    if (!Isosurface::add_instance_records(state->instance_tag, settings,
                                          [id](IsosurfacePair::Record& record, int) {
                                              record.tail.id = id;
                                          })) {
        // The settings were not taken over by any record, so they are still this function's to
        // release.
        IsosurfacePair::release(settings);
    }
}

Vector3 along(Vector3 p0, Vector3 p1, double h) {
    const float f = static_cast<float>(h);
    return p0 * (1 - f) + p1 * f;
}

// The density's differences along x, y and z over a small step, unnormalised.
Vector3 solid_gradient(RenderState* state, Vector3 p, const TextureLayer& layer, float d0,
                       const SolidTextureSettings& settings) {
    return {solid_density(state, {p.x + gradient_step, p.y, p.z}, layer, settings) - d0,
            solid_density(state, {p.x, p.y + gradient_step, p.z}, layer, settings) - d0,
            solid_density(state, {p.x, p.y, p.z + gradient_step}, layer, settings) - d0};
}

} // namespace

void* IsosurfacePair::allocate(std::size_t size) {
    return mi_mem_int_allocate(memory_source, __LINE__, static_cast<int>(size));
}
void IsosurfacePair::release(void* block) {
    mi_mem_int_release(memory_source, __LINE__, block);
}

// The first match wins. Set-up tests the block's material with this, and content_hit repeats the
// search on the record's material, so both follow the same rule.
const TextureLayer* find_solid_texture(MaterialParams* block) {
    if (!block) return nullptr;
    for (int k = 0; k < block->textures.count; ++k) {
        const TextureLayer* layer = array_element(block->textures, k);
        if (layer->bump_type == BUMP_SOLID_TEXTURE) return layer;
    }
    return nullptr;
}

float solid_density(RenderState* state, Vector3 p, const TextureLayer& layer,
                    const SolidTextureSettings& settings) {
    // The look-up takes its coordinate from state->point, so the override has to be in place
    // before it.
    FieldOverride<Vector3> at(&state->point, p);
    Color c = {0, 0, 0, 0};
    float density = 0; // a look-up that fails gives no density
    if (mi_lookup_color_texture(&c, state, layer.texture, &state->point)) {
        // The colour (0.2, 0.4, 0.6) gives a density of 0.4.
        density = settings.use_intensity ? (c.r + c.g + c.b) * 0.3333333333333f : c.a;
    }
    if (settings.falloff) density_falloff(state, &density, p, settings.falloff_radius);
    return density;
}

// Scales the density by a half cosine wave: unchanged up to 0.7 of the radius, zero beyond the
// radius. For radius 10, a distance of 7 gives factor 1, 8.5 gives 0.5 and 10 gives 0. Distance is
// measured in object space, so the sphere follows the object's scale.
void density_falloff(RenderState* state, float* density, Vector3 p, float radius) {
    Vector3 object;
    mi_point_to_object(state, &object, &p);
    const double r = length(object);
    if (r > radius) {
        *density = 0;
    } else if (r > 0.7 * radius) {
        constexpr double fade_width = 1 - 0.7;
        *density = static_cast<float>(
            *density * 0.5 * (std::cos((r / radius - 0.7) * std::numbers::pi / fade_width) + 1));
    }
}

int IsosurfacePair::content_hit(RenderState* state, Vector3 p0, Vector3 p1, Content* settings,
                                Vector3* normal, Vector3* point, Record* record, int near_flag) {
    record->hit_kind = 0;
    const TextureLayer* layer = find_solid_texture(record->material);
    if (!layer) return 0;
    const bool near = Isosurface::near_side(state, *record, near_flag);
    const float threshold = settings->threshold;
    // On the near side the march looks for density rising above the threshold, otherwise for it
    // dropping below. A density equal to the threshold counts as neither.
    const auto crosses = [&](float d) { return near ? d > threshold : d < threshold; };
    const int steps = settings->steps;

    int interval = -1; // the coarse interval that holds the crossing
    Vector3 hit{};
    float hit_density = 0;
    // Samples lie strictly inside the segment: 3 steps test it at 1/3 and 2/3.
    for (int i = 1; i < steps && interval < 0; ++i) {
        const Vector3 coarse = along(p0, p1, static_cast<double>(i) / steps);
        const float d = solid_density(state, coarse, *layer, *settings);
        if (!crosses(d)) continue;
        interval = i - 1;
        hit = coarse, hit_density = d; // the last refined sample is the coarse one
        for (int j = 1; j < steps; ++j) {
            // Divides the found interval by steps again. With 10 steps and a coarse crossing at i
            // = 4, interval is 3 and j = 5 lands at 0.35. Refining only this interval limits a
            // call to 2 * (steps - 1) samples before the gradient.
            const Vector3 fine = along(p0, p1, (interval + static_cast<double>(j) / steps) / steps);
            const float e = solid_density(state, fine, *layer, *settings);
            if (crosses(e)) {
                hit = fine, hit_density = e;
                break;
            }
        }
    }
    if (interval < 0) return 0;

    // Passing the density already found at the hit saves a fourth look-up.
    Vector3 n = solid_gradient(state, hit, *layer, hit_density, *settings);
    if (dot(p1 - p0, n) >= 0) n = -n; // facing the incoming ray
    const float size = length(n);
    // A weak gradient in the first interval is taken as a hit where the segment begins: the point
    // is moved by step2 along state->normal and the container's entry normal is used.
    if (interval == 0 && size < weak_gradient) {
        hit = hit + state->normal * settings->step2;
        n = record->entry_normal;
        record->hit_kind = 1;
    } else if (size <= 0.0001f) {
        // Too short to normalise, so the division below is avoided.
        n = record->entry_normal;
        record->hit_kind = 1;
    } else {
        n = n * (1.0f / size);
    }
    *point = hit;
    *normal = n;
    return 1;
}

SHADER_EXPORT void Vol3DtxtMat_init(RenderState* state, Vol3DtxtParams* params, int* init_request) {
    if (params == nullptr) {
        start_up_shader({"KX_Vol3Dtexture", material_shaders_module, "2.01"}, init_request, true);
        Isosurface::alloc_volume_lists();
        return;
    }
    setup_vol3dtxt_instance(state, copy_vol3dtxt_params(state, params), params);
}

SHADER_EXPORT void Vol3DtxtMat_exit(RenderState*, Vol3DtxtParams* params) {
    if (params != nullptr) {
        params->id = 0; // set up again by the next render's instance init
        return;
    }
    // The lists go before the counter restarts, since new ids from 1 would otherwise match the
    // keys of old records.
    Isosurface::free_volume_lists();
    instance_counter = 0;
}

SHADER_EXPORT int Vol3DtxtMat(Color* result, RenderState* state, Vol3DtxtParams* params) {
    return Isosurface::material_shader(result, state, params);
}

SHADER_EXPORT void Vol3DtxtVol_init(RenderState*, void*, int*) {}
SHADER_EXPORT void Vol3DtxtVol_exit(RenderState*, void*) {}

SHADER_EXPORT int Vol3DtxtVol(Color* result, RenderState* state, void*) {
    return Isosurface::volume_shader(result, state);
}
