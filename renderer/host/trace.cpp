// Render states and traces: eye, reflection, refraction, transparency, environment, light and
// shadow rays, and shader calls.
#include <cmath>
#include <limits>

#include "host.h"
#include "recording.h"
#include "renderer.h"

namespace stand_in {

namespace {

// Nesting the stand-in allows, counted over the parent chain.
constexpr int nesting_cap = 40;
// Distance at which a directional light's ray is made to start, so that it can be traced like one
// from a positioned light. Much larger values would cost precision: floats near a million are
// already 0.0625 apart.
constexpr float far_away = 1e6f;
// Upper end of the search for rays that may hit at any distance; shadow searches pass a finite
// limit instead.
constexpr float infinity = std::numeric_limits<float>::infinity();

// Counts the state itself too, so a state without a parent gives 1 and null gives 0.
int nesting(const RenderState* state) {
    int depth = 0;
    for (; state; state = state->parent)
        ++depth;
    return depth;
}

// Undoes the + 1 that fill_hit adds to both indices. Either reference being 0 means there is no
// triangle to leave out, and the default Exclusion is returned.
Exclusion exclusion_of(const RenderState* state) {
    if (!state || state->hit_ref_a == 0 || state->hit_ref_b == 0) return {};
    return {state->hit_ref_a - 1, static_cast<unsigned>(state->hit_ref_b - 1)};
}

// The cast holds only because inherit, fill_hit and top_level_state store a HitData there. The
// answer can be null, which callers have to test.
const HitData* data_of(const RenderState* state) {
    return state ? static_cast<const HitData*>(state->renderer_data) : nullptr;
}

// What every state traced from a caller shares with it.
void inherit(RenderState* child, HitData& data, RenderState* caller, int ray_type, Vector3 origin,
             Vector3 direction) {
    *child = RenderState{};
    child->camera = caller->camera;
    child->options = caller->options;
    child->raster_x = caller->raster_x;
    child->raster_y = caller->raster_y;
    child->current_shader = caller->current_shader;
    child->parent = caller;
    child->ray_type = ray_type;
    child->reflection_depth = caller->reflection_depth;
    child->refraction_depth = caller->refraction_depth;
    child->origin = origin;
    child->direction = direction;
    child->ior_to = caller->ior_to;
    child->ior_from = caller->ior_from;
    child->volume_tag = caller->volume_tag;
    child->outer_shader_tag = caller->outer_shader_tag;
    child->point = origin;
#if SHADER_INTERFACE_NEWER
    child->thread_info = caller->thread_info;
    child->reduced_shading = caller->reduced_shading;
    child->aux_flag = caller->aux_flag;
    child->user_word = caller->user_word;
#endif
    child->renderer_data = &data;
}

// Alpha is left out: {0, 0, 0, 1} is unlit, while {0, 0.1, 0, 0} is lit.
bool lit(const Color& c) {
    return c.r > 0 || c.g > 0 || c.b > 0;
}

// Called with no scene loaded (a shader tried on its own): nothing to trace, nothing lit.
int no_scene(Color* result) {
    if (result) *result = Color{0, 0, 0, 0};
    return 0;
}

} // namespace

// The swap is undone after the call because mi_call_shader runs a second shader on the caller's
// own state, and the first one goes on using that state afterwards.
int call_shader(ShaderInstance& shader, void* result, RenderState* state) {
    ShaderRecord* previous = state->current_shader;
    state->current_shader = &shader.record;
    const int answer = shader.function(result, state, shader.parameters());
    state->current_shader = previous;
    return answer;
}

// Fills everything a shader reads about a surface, for camera and secondary rays as well as for
// shadow occluders. The state's origin and direction must be in place first, and data must outlive
// the state, which keeps pointers to it and to its spaces.
void fill_hit(RenderState* state, HitData& data, const Hit& hit) {
    Host& host = *current_host();
    const Object& object = *host.objects[hit.object];
    const auto& triangle = object.mesh.triangles[hit.primitive];
    // Barycentric weights of the three corners, adding up to 1: u = 0.25 and v = 0.5 leave 0.25
    // for the first corner.
    const float w0 = 1 - hit.u - hit.v, w1 = hit.u, w2 = hit.v;
    auto mix = [&](const std::vector<Vector3>& v) {
        return v[triangle[0]] * w0 + v[triangle[1]] * w1 + v[triangle[2]] * w2;
    };
    const Vector3 p0 = object.mesh.positions[triangle[0]], p1 = object.mesh.positions[triangle[1]],
                  p2 = object.mesh.positions[triangle[2]];
    Vector3 geometric = normalized(cross(p1 - p0, p2 - p0));
    Vector3 normal = normalized(mix(object.mesh.normals));
    // The side is decided by the triangle's winding before the normal is turned. Both normals end
    // up facing the ray's origin, so normal_dot_dir is not positive for a hit.
    const bool back = dot(geometric, state->direction) > 0;
    if (back) geometric = -geometric;
    if (dot(normal, state->direction) > 0) normal = -normal;
    state->point = state->origin + state->direction * hit.distance;
    state->distance = hit.distance;
    state->normal = normal;
    state->geometric_normal = geometric;
    state->normal_dot_dir = dot(normal, state->direction);
    state->back_side = back ? 1 : 0;
    state->instance_tag = object.tag;
    for (int k = 0; k < TEXTURE_SPACE_COUNT; ++k)
        data.spaces[k] = mix(object.mesh.spaces[k]);
    state->texture_spaces = data.spaces;
    // Stored one higher than the index so that object 0 and triangle 0 differ from the 0 of a
    // cleared state; exclusion_of takes the 1 off again.
    state->hit_ref_a = hit.object + 1;
    state->hit_ref_b = static_cast<int>(hit.primitive) + 1;
    state->refraction_volume_tag = object.volume ? object.volume->tag : 0;
    data.object = hit.object;
    data.primitive = hit.primitive;
    state->renderer_data = &data;
}

// Used for each ray that looks for the nearest surface. Beyond the nesting cap it answers 0 and
// does not touch the result.
int shade_ray(Color* result, RenderState* state, HitData& data) {
    Host& host = *current_host();
    if (nesting(state) > nesting_cap) return 0;
    // The search starts at distance 0 without an offset. What keeps a secondary ray from hitting
    // the surface it leaves is the exclusion of the parent's triangle.
    const Hit hit = host.tracer->intersect(state->origin, state->direction, 0, infinity,
                                           exclusion_of(state->parent));
    int answer = 0;
    if (hit.object >= 0) {
        fill_hit(state, data, hit);
        const Object& object = *host.objects[hit.object];
        if (object.material) {
            // Set here as well as in call_shader, which restores what it found: this way the state
            // still names the hit object's material after the call.
            state->current_shader = &object.material->record;
            answer = call_shader(*object.material, result, state);
        } else {
            *result = Color{0, 0, 0, 1};
        }
    } else {
        // A miss is marked by distance 0 and instance 0. Without an environment the result has
        // alpha 0, whereas a hit on an object without material gives black with alpha 1.
        state->distance = 0;
        state->instance_tag = 0;
        state->point = state->origin;
        ShaderInstance* environment = host.instance(state->outer_shader_tag);
        if (environment) {
            answer = call_shader(*environment, result, state);
        } else {
            *result = Color{0, 0, 0, 0};
        }
    }
    // Comes last because the volume shader works on the colour already in the result, and also
    // runs after a miss. With the operands of || swapped, a surface answer of 1 would skip it.
    if (ShaderInstance* volume = host.instance(state->volume_tag))
        answer = call_shader(*volume, result, state) || answer;
    return answer;
}

// Starts a chain: parent stays unset, both indices of refraction are 1, and the environment and
// camera volume set here are passed down by inherit. In the newer interface, thread must be a
// valid index into thread_slots.
void top_level_state(RenderState* state, HitData& data, float x, float y, int thread) {
    Host& host = *current_host();
    *state = RenderState{};
    state->camera = &host.camera;
    state->options = &host.options;
    state->raster_x = x;
    state->raster_y = y;
    state->ray_type = RAY_EYE;
    const float xres = static_cast<float>(host.camera.x_resolution);
    const float yres = static_cast<float>(host.camera.y_resolution);
    // Maps the raster to the film plane, centred on the view axis. With 480 rows, y = 360 gives
    // 0.75 - 0.5 = 0.25 of the aperture, divided by the aspect ratio to get the height.
    state->direction = normalized({(x / xres - 0.5f) * host.camera.aperture,
                                   (y / yres - 0.5f) * host.camera.aperture / host.camera.aspect,
                                   -host.camera.focal_length});
    state->ior_to = state->ior_from = 1;
    state->outer_shader_tag = host.environment ? host.environment->tag : 0;
    state->volume_tag = host.camera.camera_volume;
#if SHADER_INTERFACE_NEWER
    state->thread_info = &host.thread_slots[thread].info;
    state->reduced_shading = host.scene.options.reduced_shading ? 1 : 0;
#else
    (void)thread;
#endif
    state->renderer_data = &data;
}

// Uses thread slot 0 and looks straight along the view axis, since no raster position is being
// rendered.
void lifecycle_state(RenderState* state, HitData& data) {
    top_level_state(state, data, 0, 0, 0);
    state->direction = {0, 0, -1};
}

// Traces a child of the caller and shades it.
static int trace_child(Color* result, RenderState* caller, int ray_type, Vector3 origin,
                       Vector3 direction, Tag volume, int reflection_step, int refraction_step) {
    RenderState child;
    HitData data;
    inherit(&child, data, caller, ray_type, origin, direction);
    // Has to follow inherit, which has just copied the caller's volume. The two steps likewise add
    // to depths copied from the caller, so the caller's own depths stay unchanged.
    child.volume_tag = volume;
    child.reflection_depth += reflection_step;
    child.refraction_depth += refraction_step;
    return shade_ray(result, &child, data);
}

// The volume of the object that was hit takes over behind its surface; an object without one
// leaves the ray in the volume it was already in.
static Tag refraction_volume(const RenderState* state) {
    return state->refraction_volume_tag ? state->refraction_volume_tag : state->volume_tag;
}

} // namespace stand_in

using namespace stand_in;

int mi_trace_eye(Color* result, RenderState* state, Vector3* origin, Vector3* direction) {
    // Recorded before the host is looked up, so a recorder sees calls made without a scene too.
    record_call("mi_trace_eye", state, origin, direction);
    if (!current_host()) return no_scene(result);
    Host& host = *current_host();
    const HitData* caller = data_of(state);
    RenderState child;
    HitData data;
    // States carry unit directions; a lens may hand over any length.
    inherit(&child, data, state, RAY_EYE, *origin, normalized(*direction));
    int answer;
    // With three lens shaders, a caller at step 0 passes the ray to step 1 and one at step 1 to
    // step 2; at step 2, 2 + 1 < 3 fails and the ray goes into the scene. A caller outside the
    // lens chain goes there directly.
    if (caller && caller->lens_step >= 0 &&
        caller->lens_step + 1 < static_cast<int>(host.lens.size()) && nesting(state) <= 40) {
        // The next lens shader of the chain gets the ray.
        data.lens_step = caller->lens_step + 1;
        answer = call_shader(*host.lens[data.lens_step], result, &child);
    } else {
        answer = shade_ray(result, &child, data);
    }
    // Hands the hit back to the calling lens shader. In a chain each step copies from its own
    // child, so the first lens shader ends up with the hit found after the last.
    state->instance_tag = child.instance_tag;
    state->distance = child.distance;
    state->normal = child.normal;
    state->point = child.point;
    return answer;
}

int mi_trace_reflection(Color* result, RenderState* state, Vector3* direction) {
    record_call("mi_trace_reflection", state, direction);
    if (!current_host()) return no_scene(result);
    // A reflected ray stays on the same side of the surface, so it keeps the current volume. The
    // direction is used as given, unlike in mi_trace_eye, so it must already have unit length.
    return trace_child(result, state, RAY_REFLECT, state->point, *direction, state->volume_tag, 1,
                       0);
}

int mi_trace_refraction(Color* result, RenderState* state, Vector3* direction) {
    record_call("mi_trace_refraction", state, direction);
    if (!current_host()) return no_scene(result);
    return trace_child(result, state, RAY_REFRACT, state->point, *direction,
                       refraction_volume(state), 0, 1);
}

int mi_trace_transparent(Color* result, RenderState* state) {
    record_call("mi_trace_transparent", state);
    if (!current_host()) return no_scene(result);
    // Goes on in the same direction but is still counted as a refraction, and the volume changes
    // as it does for a refracted ray.
    return trace_child(result, state, RAY_TRANSPARENT, state->point, state->direction,
                       refraction_volume(state), 0, 1);
}

int mi_trace_environment(Color* result, RenderState* state, Vector3* direction) {
    record_call("mi_trace_environment", state, direction);
    if (!current_host()) return no_scene(result);
    Host& host = *current_host();
    RenderState child;
    HitData data;
    // No geometry is tested: the child only carries the direction to the environment shader. Its
    // volume is cleared and no volume shader is run.
    inherit(&child, data, state, RAY_REFLECT, state->point, *direction);
    child.volume_tag = 0;
    ShaderInstance* environment = host.instance(state->outer_shader_tag);
    // Falls back to the scene's environment when the state's tag names no instance.
    if (!environment) environment = host.environment;
    if (!environment || nesting(&child) > 40) {
        *result = Color{0, 0, 0, 0};
        return 0;
    }
    return call_shader(*environment, result, &child);
}

int mi_trace_light(Color* result, Vector3* direction, float* dot_nl, RenderState* state,
                   Tag light_tag) {
    record_call("mi_trace_light", state, light_tag);
    if (!current_host()) return no_scene(result);
    Host& host = *current_host();
    Light* light = host.light(light_tag);
    // Without a usable light the outputs are still filled in, with black, the surface normal and a
    // cosine of 0, so a caller that ignores the return value adds nothing.
    if (!light || !light->shader || nesting(state) > 40) {
        *result = Color{0, 0, 0, 0};
        if (direction) *direction = state->normal;
        if (dot_nl) *dot_nl = 0;
        return 0;
    }
    // A directional light has no position, so one is made up against its direction: for direction
    // {0, -1, 0} and point {2, 0, 3} the ray starts a million units above the point.
    const Vector3 origin =
        light->directional ? state->point - light->direction * far_away : light->position;
    RenderState ray;
    HitData data;
    const Vector3 travel = state->point - origin;
    inherit(&ray, data, state, RAY_LIGHT, origin, normalized(travel));
    data.light = light;
    // From here the ray is filled in as if it had been traced from the light and had hit the lit
    // point. mi_trace_shadow depends on this when the light shader calls it: it starts at this
    // point and searches back over this distance.
    ray.distance = length(travel);
    ray.point = state->point;
    ray.normal = state->normal;
    ray.geometric_normal = state->geometric_normal;
    ray.normal_dot_dir = dot(state->normal, ray.direction);
    ray.instance_tag = state->instance_tag;
    ray.texture_spaces = state->texture_spaces;
    ray.hit_ref_a = state->hit_ref_a; // the lit triangle casts no shadow on itself
    ray.hit_ref_b = state->hit_ref_b;
    ray.back_side = state->back_side;
#if SHADER_INTERFACE_NEWER
    ray.current_light = light->tag;
#else
    ray.light_instance_tag = light->instance_tag;
#endif
    *result = Color{0, 0, 0, 0};
    int answer = call_shader(*light->shader, result, &ray);
    // The volume may change the colour, but its answer is dropped; only the light shader decides
    // whether the light counts.
    if (ShaderInstance* volume = host.instance(ray.volume_tag)) call_shader(*volume, result, &ray);
    const Vector3 to_light = -ray.direction;
    const float cosine = dot(to_light, state->normal);
    if (direction) *direction = to_light;
    if (dot_nl) *dot_nl = cosine;
    // A surface facing away from the light gets 0 even if the light shader answered 1. The colour,
    // direction and cosine are set all the same.
    return answer && cosine > 0 ? 1 : 0;
}

int mi_sample_light(Color* result, Vector3* direction, float* dot_nl, RenderState* state,
                    Tag light_tag, int* samples) {
    record_call("mi_sample_light", state, light_tag, samples ? *samples : -1);
    if (!current_host()) return no_scene(result);
    Host& host = *current_host();
    const Light* light = host.light(light_tag);
    // The caller's counter drives the sampling: starting from 0 with 4 samples, four calls are
    // traced and the fifth returns 0 with the result untouched. An unknown light counts as one
    // sample, and with a null counter there is no limit.
    const int wanted = light ? light->samples : 1;
    if (samples) {
        if (*samples >= wanted) return 0;
        ++*samples;
    }
    return mi_trace_light(result, direction, dot_nl, state, light_tag);
}

namespace stand_in {

// A shadow state for an occluder found along a light ray.
static int shade_occluder(Color* result, RenderState* light_ray, const Hit& hit, Vector3 from,
                          Vector3 to_light) {
    Host& host = *current_host();
    RenderState shadow;
    HitData data;
    // The light ray becomes the parent, which is how mi_trace_shadow_seg finds it later. The
    // origin is the lit point, so the occluder's distance is measured from there and not from the
    // light.
    inherit(&shadow, data, light_ray, RAY_SHADOW, from, to_light);
    data.light = data_of(light_ray) ? data_of(light_ray)->light : nullptr;
    fill_hit(&shadow, data, hit);
    shadow.volume_tag = light_ray->volume_tag;
#if SHADER_INTERFACE_OLDER
    shadow.light_instance_tag = light_ray->light_instance_tag;
#else
    shadow.current_light = light_ray->current_light;
#endif
    const Object& object = *host.objects[hit.object];
    // An object without material blocks the light completely. Otherwise its shader gets the result
    // as it stands and can dim the light's colour in place.
    if (!object.material) {
        *result = Color{0, 0, 0, 0};
        return 0;
    }
    shadow.current_shader = &object.material->record;
    return call_shader(*object.material, result, &shadow);
}

} // namespace stand_in

int mi_trace_shadow(Color* result, RenderState* state) {
    record_call("mi_trace_shadow", state);
    if (!current_host()) return 1; // nothing in the way
    Host& host = *current_host();
    if (nesting(state) > 40) return 1;
    // The light ray runs from the light to the lit point; shadows are looked for from the point.
    const Vector3 from = state->point, to_light = -state->direction;
    // Stops a little short of the light so that geometry right at it casts no shadow. For a
    // distance of 100 the search ends at 99.999 less minimum_distance.
    const float limit = static_cast<float>(state->distance) * (1 - 1e-5f) - minimum_distance;
    // Begins with the lit triangle, whose references mi_trace_light copied into the light ray.
    Exclusion excluded = exclusion_of(state);
    float start = 0;
    const bool segments = host.scene.options.segment_shadows;
    // Visits the occluders from the lit point outwards, each one filtering the colour left by
    // those before. The count bounds the walk if hits keep coming.
    for (int guard = 0; guard < 10000; ++guard) {
        const Hit hit = host.tracer->intersect(from, to_light, start, limit, excluded);
        if (hit.object < 0) break;
        const int answer = shade_occluder(result, state, hit, from, to_light);
        // Segment shadows continue through mi_trace_shadow_seg from the occluder's shader.
        if (segments) return answer;
        // An answer of 0 means fully blocked, so occluders farther on need not be shaded.
        if (!answer) return 0;
        // The next search goes on from this occluder and leaves its triangle out, so that it is
        // not found again at the same distance.
        start = hit.distance;
        excluded = {hit.object, hit.primitive};
    }
    // Even if no occluder answered 0, the light counts only when some colour is left.
    return lit(*result) ? 1 : 0;
}

int mi_trace_shadow_seg(Color* result, RenderState* state) {
    record_call("mi_trace_shadow_seg", state);
    if (!current_host()) return 1; // nothing in the way
    Host& host = *current_host();
    if (!host.scene.options.segment_shadows) return 1; // the whole path is walked already
    RenderState* light_ray = state->parent;
    // Called from anything but an occluder's shadow state there is no light ray to follow, so the
    // answer is that nothing is in the way.
    if (!light_ray || state->ray_type != RAY_SHADOW || nesting(state) > 40) return 1;
    const Vector3 from = state->origin, to_light = state->direction;
    const float limit = static_cast<float>(light_ray->distance) * (1 - 1e-5f) - minimum_distance;
    // Both distances are measured from the lit point. With the light at 100 and occluders at 10
    // and 40, the state of the first searches from 10 and finds the one at 40.
    const Hit hit = host.tracer->intersect(from, to_light, static_cast<float>(state->distance),
                                           limit, exclusion_of(state));
    if (hit.object < 0) return 1;
    // The new state hangs from the light ray, not from this occluder, so the next segment again
    // finds the light ray as its parent and the chain does not grow with each occluder.
    return shade_occluder(result, light_ray, hit, from, to_light);
}

// The shader runs on the caller's own state, so whatever it changes there stays changed. kind is
// only recorded, and an unknown tag gives 0 with the result untouched.
int mi_call_shader(Color* result, int kind, RenderState* state, Tag shader) {
    record_call("mi_call_shader", state, kind, shader);
    if (!current_host()) return no_scene(result);
    ShaderInstance* instance = current_host()->instance(shader);
    if (!instance) return 0;
    return call_shader(*instance, result, state);
}
