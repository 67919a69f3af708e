// The photon pass and the renderer's photon functions.
#include "photons.h"

#include <cmath>

#include "host.h"
#include "recording.h"
#include "renderer.h"

namespace stand_in {

namespace {

// Shoots photons from the point lights, lets material shaders store and forward them, and later
// estimates irradiance from what was stored. photon_pass asks each light's shader for a colour and
// starts the path with send_photon; the materials continue it through the mi_photon functions,
// which come back to send_photon. mi_store_photon writes to the map only while the pass has set
// storing. PhotonMap::finish must then build the grid before irradiance can find anything.
constexpr float pi = 3.14159265358979323846f;
constexpr int photon_depth_cap = 8;        // photon rays in one path
// Being thread-local, it is set just for the thread running the pass; on other threads
// mi_store_photon finds null and returns 0.
thread_local PhotonMap* storing = nullptr; // set during the photon pass

Vector3 uniform_sphere(Random& random) {
    // Height on a unit sphere is uniform for uniformly spread points, so z is drawn directly. A z
    // of 0.6 gives a ring of radius 0.8. The max below keeps rounding from putting a negative
    // number under the root.
    const float z = static_cast<float>(2 * random.uniform() - 1);
    const float phi = static_cast<float>(2 * pi * random.uniform());
    const float r = std::sqrt(std::max(0.0f, 1 - z * z));
    return {r * std::cos(phi), r * std::sin(phi), z};
}

// Cosine-weighted about a unit axis.
[[maybe_unused]] Vector3 cosine_hemisphere(Random& random, Vector3 axis) {
    const float u = static_cast<float>(random.uniform()), v = static_cast<float>(random.uniform());
    // The square root spreads points evenly over the unit disc; lifting them to the sphere gives
    // the cosine weighting. For u = 0.25 the radius is 0.5 and the height along the axis is
    // sqrt(0.75), about 0.87.
    const float r = std::sqrt(u), phi = 2 * pi * v;
    // The helper must not be parallel to the axis, or the cross product would vanish. An axis near
    // x therefore takes y instead.
    const Vector3 helper = std::fabs(axis.x) < 0.9f ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
    const Vector3 t = normalized(cross(helper, axis)), b = cross(axis, t);
    return normalized(t * (r * std::cos(phi)) + b * (r * std::sin(phi)) +
                      axis * std::sqrt(std::max(0.0f, 1 - u)));
}

// Counts the photon states from this one up through its parents. A null state gives 0.
int photon_generation(const RenderState* state) {
    int n = 0;
    for (; state; state = state->parent)
        if (state->ray_type >= RAY_PHOTON_FIRST && state->ray_type <= RAY_PHOTON_LAST) ++n;
    return n;
}

// Traces a photon ray from a state and hands the energy to the material it meets.
int send_photon(Color* energy, RenderState* from, int kind, Vector3 origin, Vector3 direction) {
    Host& host = *current_host();
    // Paths between facing mirrors would otherwise recurse without end. Reaching the cap returns
    // 1, as a ray that meets nothing does.
    if (photon_generation(from) >= photon_depth_cap) return 1;
    Exclusion excluded;
    // The references are kept one higher than the real indices, so 0 can mean none. Excluding the
    // primitive being left lets the ray start at distance 0 without meeting it again.
    if (from && from->hit_ref_a && from->hit_ref_b)
        excluded = {from->hit_ref_a - 1, static_cast<unsigned>(from->hit_ref_b - 1)};
    const Hit hit = host.tracer->intersect(origin, direction, 0,
                                           std::numeric_limits<float>::infinity(), excluded);
    if (hit.object < 0) return 1;
    RenderState photon{};
    HitData data;
    photon.camera = &host.camera;
    photon.options = &host.options;
    // This link is what photon_generation follows, so the cap depends on it.
    photon.parent = from;
    photon.ray_type = kind;
    photon.origin = origin;
    photon.direction = direction;
    photon.ior_from = photon.ior_to = 1;
    if (from) {
        photon.reflection_depth = from->reflection_depth;
        photon.refraction_depth = from->refraction_depth;
        photon.volume_tag = from->volume_tag;
#if SHADER_INTERFACE_NEWER
        photon.thread_info = from->thread_info;
        photon.user_word = from->user_word;
#endif
    }
#if SHADER_INTERFACE_NEWER
    // A state started without thread data falls back to slot 0, the thread number the photon pass
    // sets.
    if (!photon.thread_info) photon.thread_info = &host.thread_slots[0].info;
#endif
    fill_hit(&photon, data, hit);
    const Object& object = *host.objects[hit.object];
    if (!object.material) return 1;
    photon.current_shader = &object.material->record;
    // The shader gets a copy and may change it, while the caller's energy stays as it was.
    Color carried = *energy;
    return call_shader(*object.material, &carried, &photon);
}

} // namespace

// Packs three 21-bit cell numbers into one key. With a radius of 0.5, x = 1.2 falls in cell 2 and
// x = -0.1 in cell -1, which the mask turns into 0x1fffff. Far-apart cells can share a key after
// wrapping; the distance test in irradiance rejects such photons.
long long PhotonMap::cell_of(Vector3 p) const {
    const long long x = static_cast<long long>(std::floor(p.x / radius_)) & 0x1fffff;
    const long long y = static_cast<long long>(std::floor(p.y / radius_)) & 0x1fffff;
    const long long z = static_cast<long long>(std::floor(p.z / radius_)) & 0x1fffff;
    return (x << 42) | (y << 21) | z;
}

void PhotonMap::store(Vector3 point, Color energy, Vector3 direction) {
    // The lock guards appending only; finish and irradiance take none, so storing must be over
    // before they run.
    std::lock_guard<std::mutex> hold(lock_);
    photons_.push_back({point, energy, direction});
}

void PhotonMap::finish() {
    // Clearing first lets the grid be rebuilt from the whole list without duplicate indices.
    grid_.clear();
    for (size_t i = 0; i < photons_.size(); ++i)
        grid_[cell_of(photons_[i].point)].push_back(i);
}

Color PhotonMap::irradiance(Vector3 point, Vector3 normal) const {
    Color sum{0, 0, 0, 0};
    // A cell is one radius wide, so photons within the radius lie in the point's own cell or one
    // of its 26 neighbours.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -1; dz <= 1; ++dz) {
                const Vector3 probe = point + Vector3{dx * radius_, dy * radius_, dz * radius_};
                auto cell = grid_.find(cell_of(probe));
                if (cell == grid_.end()) continue;
                for (size_t i : cell->second) {
                    const Photon& p = photons_[i];
                    // The stored direction is that of travel, so light arriving on the side the
                    // normal points to has a negative dot product. Photons from behind or along
                    // the surface are left out.
                    if (length(p.point - point) > radius_ || dot(p.direction, normal) >= 0)
                        continue;
                    sum.r += p.energy.r;
                    sum.g += p.energy.g;
                    sum.b += p.energy.b;
                }
            }
    // The energy is spread over the disc the search sphere cuts from a flat surface. A radius of
    // 0.5 gives an area of about 0.785.
    const float area = pi * radius_ * radius_;
    return {sum.r / area, sum.g / area, sum.b / area, 1};
}

void photon_pass(Host& host) {
    const OptionSettings& o = host.scene.options;
    // A new map for each pass drops the photons of the frame before.
    host.photon_map = std::make_unique<PhotonMap>(o.photon_radius);
    int point_lights = 0;
    for (auto& l : host.lights)
        point_lights += l->directional ? 0 : 1;
    // Returning here leaves an empty map, for which mi_compute_irradiance answers black.
    if (point_lights == 0) return;
    // Division rounds down, so 1000 photons over 3 lights give 333 each. The minimum of 1 also
    // avoids a later division by zero.
    const int per_light = std::max(1, o.photon_count / point_lights);
    // The frame number is part of the seed, and -2, -2 is no pixel of the picture, so the photons
    // have a seed of their own.
    Random random(pixel_seed(o.seed, host.camera.frame_number, -2, -2));
    RandomScope scope(random);
    storing = host.photon_map.get();
    set_current_thread_index(0);
    for (auto& light : host.lights) {
        if (light->directional || !light->shader) continue;
        for (int i = 0; i < per_light; ++i) {
            const Vector3 direction = uniform_sphere(random);
            const Hit hit = host.tracer->intersect(light->position, direction, 0,
                                                   std::numeric_limits<float>::infinity());
            // Rays that leave the scene still count in per_light, because they carry their part of
            // the light away.
            if (hit.object < 0) continue;
            // The light's colour towards that point, from its shader.
            RenderState top;
            HitData top_data;
            lifecycle_state(&top, top_data);
            top.point = light->position + direction * hit.distance;
            Color colour{0, 0, 0, 0};
            Vector3 to_light;
            float cosine;
            // The receiving point faces straight back at the light.
            top.normal = -direction;
            mi_trace_light(&colour, &to_light, &cosine, &top, light->tag);
            // Each ray stands for an equal part of the full sphere of 4 pi: with 100 rays, about
            // 0.126.
            const float share = 4 * pi / per_light;
            Color energy{colour.r * share, colour.g * share, colour.b * share, 1};
            send_photon(&energy, &top, RAY_PHOTON_FIRST, light->position, direction);
        }
    }
    // Storing must stop before the grid is built, since a photon added later would not be in it.
    storing = nullptr;
    host.photon_map->finish();
}

} // namespace stand_in

using namespace stand_in;

// Scalars passed by value: floats in the older interface, doubles in the newer.
#if SHADER_INTERFACE_OLDER
typedef float Scalar;
#else
typedef double Scalar;
#endif

int mi_store_photon(Color* energy, RenderState* state) {
    record_call("mi_store_photon", state, energy);
    // Outside a photon pass nothing is stored and 0 is returned, so a material may call this
    // during normal rendering.
    if (!storing || !energy || !state) return 0;
    storing->store(state->point, *energy, state->direction);
    return 1;
}

int mi_compute_irradiance(Color* result, RenderState* state) {
    record_call("mi_compute_irradiance", state);
    Host* host = current_host();
    if (!host || !host->photon_map || host->photon_map->empty()) {
        *result = Color{0, 0, 0, 0};
        return 0;
    }
    *result = host->photon_map->irradiance(state->point, state->normal);
    return 1;
}

// Picks one scatter kind at random, with chances taken from the averaged colours and the
// transparency, and returns 0 for absorption. With transparency 0.25, diffuse 0.4 and specular
// 0.2, the chances are 0.3, 0.15, 0.05 and 0.1, leaving 0.4 for absorption. A draw of 0.35 passes
// the first and lands in the second, specular reflection.
int mi_choose_scatter_type(RenderState* state, Scalar transparency, Color* diffuse, Color* glossy,
                           Color* specular) {
    record_call("mi_choose_scatter_type", state, static_cast<float>(transparency), diffuse, glossy,
                specular);
    // A null colour counts as black and so gets no chance.
    auto average = [](const Color* c) { return c ? (c->r + c->g + c->b) / 3 : 0.0f; };
    const float t = std::clamp(static_cast<float>(transparency), 0.0f, 1.0f);
    const float pd = average(diffuse), ps = average(specular);
    float chances[4] = {(1 - t) * pd, (1 - t) * ps, t * ps, t * pd};
    const int kinds[4] = {RAY_PHOTON_REFLECT_DIFFUSE, RAY_PHOTON_REFLECT_SPECULAR,
                          RAY_PHOTON_TRANSMIT_SPECULAR, RAY_PHOTON_TRANSMIT_DIFFUSE};
    float total = 0;
    for (float c : chances)
        total += std::max(c, 0.0f);
    // Colours summing above 1 are scaled down to fill the whole range, so 1.6 becomes 1 and
    // nothing is left for absorption. Smaller sums stay unscaled to keep that part.
    const float scale = total > 1 ? 1 / total : 1;
    float u = static_cast<float>(thread_random().uniform());
    for (int k = 0; k < 4; ++k) {
        u -= std::max(chances[k], 0.0f) * scale;
        if (u < 0) return kinds[k];
    }
    return 0; // absorbed
}

int mi_reflection_dir_diffuse(Vector3* direction, RenderState* state) {
    *direction = cosine_hemisphere(thread_random(), state->normal);
    return 1;
}
int mi_reflection_dir_specular(Vector3* direction, RenderState* state) {
    mi_reflection_dir(direction, state);
    return 1;
}
int mi_transmission_dir_specular(Vector3* direction, RenderState* state, Scalar ior_in,
                                 Scalar ior_out) {
    return mi_refraction_dir(direction, state, ior_in, ior_out);
}
// The negated normal puts the hemisphere on the far side of the surface.
int mi_transmission_dir_diffuse(Vector3* direction, RenderState* state) {
    *direction = cosine_hemisphere(thread_random(), -state->normal);
    return 1;
}

int mi_photon_reflection_specular(Color* energy, RenderState* state, Vector3* direction) {
    record_call("mi_photon_reflection_specular", state, energy, direction);
    return send_photon(energy, state, RAY_PHOTON_REFLECT_SPECULAR, state->point, *direction);
}
int mi_photon_reflection_diffuse(Color* energy, RenderState* state, Vector3* direction) {
    record_call("mi_photon_reflection_diffuse", state, energy, direction);
    return send_photon(energy, state, RAY_PHOTON_REFLECT_DIFFUSE, state->point, *direction);
}
int mi_photon_transmission_specular(Color* energy, RenderState* state, Vector3* direction) {
    record_call("mi_photon_transmission_specular", state, energy, direction);
    return send_photon(energy, state, RAY_PHOTON_TRANSMIT_SPECULAR, state->point, *direction);
}
int mi_photon_transmission_diffuse(Color* energy, RenderState* state, Vector3* direction) {
    record_call("mi_photon_transmission_diffuse", state, energy, direction);
    return send_photon(energy, state, RAY_PHOTON_TRANSMIT_DIFFUSE, state->point, *direction);
}
// The photon goes straight on in its old direction, from the point just hit.
int mi_photon_transparent(Color* energy, RenderState* state) {
    record_call("mi_photon_transparent", state, energy);
    return send_photon(energy, state, RAY_PHOTON_TRANSMIT_OTHER, state->point, state->direction);
}
