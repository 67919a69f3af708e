// Render states: the top-level state of a raster position, the state of the inits and exits,
// states traced from a caller, hits filled in, and the shading of a ray.
#include "tracing.h"

namespace stand_in {

// Counts the state itself: null gives 0, a state without a parent 1, a ray traced from that one 2.
// shade_ray compares the count with nesting_cap, so rays bouncing between surfaces stop recursing.
int nesting(const RenderState* state) {
    int depth = 0;
    for (; state; state = state->parent)
        ++depth;
    return depth;
}

// Undoes the + 1 that fill_hit adds to both references, which leaves 0 free to mean no hit:
// references 3 and 8 name object 2, triangle 7. A null state, or one that has hit nothing,
// excludes nothing.
Exclusion exclusion_of(const RenderState* state) {
    if (!state || state->hit_ref_a == 0 || state->hit_ref_b == 0) return {};
    return {state->hit_ref_a - 1, static_cast<unsigned>(state->hit_ref_b - 1)};
}

// The child is reset before the caller is read, so the two must be different states. It keeps
// pointers to the caller and to data, and both must outlive it. The caller's hit is not passed on;
// it stays reachable through parent, where shade_ray finds the triangle to exclude.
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

// The result may be null here; otherwise it becomes transparent black.
int no_scene(Color* result) {
    if (result) *result = Color{0, 0, 0, 0};
    return 0;
}

// The state names the running shader only during the call. Putting the previous one back matters
// when a shader calls another on the same state: the outer one finds its own record again
// afterwards.
int call_shader(ShaderInstance& shader, void* result, RenderState* state) {
    ShaderRecord* previous = state->current_shader;
    state->current_shader = &shader.record;
    const int answer = shader.function(result, state, shader.parameters());
    state->current_shader = previous;
    return answer;
}

namespace {

// The volume a ray refracted or passed through at this hit travels in: the object's own (or the
// ray's, for an object without one) where the ray enters it; where it leaves, the volume outside,
// that of the ray that entered the object (the camera's when none did). Shaders may set it
// again; whatever they leave, 0 included, is what the traced ray gets.
Tag volume_beyond(const RenderState* state, const Object& object, const Host& host) {
    const Tag inside = object.volume ? object.volume->tag : state->volume_tag;
    if (!state->back_side) return inside;
    // The nearest ancestor that hit this object from the front is the ray that entered it, and its
    // volume_tag is the volume it travelled in before entering. With nested objects this gives the
    // enclosing volume rather than the camera's.
    for (const RenderState* s = state->parent; s; s = s->parent)
        if (s->instance_tag == object.tag && !s->back_side) return s->volume_tag;
    return object.volume ? host.camera.camera_volume : state->volume_tag;
}

} // namespace

// Needs a loaded scene, a hit with an object index of 0 or more, and a state whose origin and
// direction are already set.
void fill_hit(RenderState* state, HitData& data, const Hit& hit) {
    Host& host = *current_host();
    const Object& object = *host.objects[hit.object];
    const auto& triangle = object.mesh.triangles[hit.primitive];
    // Barycentric weights that sum to 1: u = 0.25 and v = 0.5 leave 0.25 for the first corner.
    // Normals and texture spaces are mixed with the same three.
    const float w0 = 1 - hit.u - hit.v, w1 = hit.u, w2 = hit.v;
    auto mix = [&](const std::vector<Vector3>& v) {
        return v[triangle[0]] * w0 + v[triangle[1]] * w1 + v[triangle[2]] * w2;
    };
    const Vector3 p0 = object.mesh.positions[triangle[0]], p1 = object.mesh.positions[triangle[1]],
                  p2 = object.mesh.positions[triangle[2]];
    Vector3 geometric = normalized(cross(p1 - p0, p2 - p0));
    Vector3 normal = normalized(mix(object.mesh.normals));
    // The side is decided by the flat triangle normal, before it is flipped, since a direction
    // along it means the ray arrives from behind. The interpolated normal is turned by a test of
    // its own, because near a silhouette it can disagree with the flat one. Both end up facing
    // against the ray, so normal_dot_dir is not positive.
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
    for (size_t k = 0; k < object.mesh.spaces.size(); ++k)
        data.spaces[k] = mix(object.mesh.spaces[k]);
    state->texture_spaces = data.spaces;
    // Stored one higher than the indices, so that object 0 and triangle 0 differ from no hit;
    // exclusion_of subtracts it again.
    state->hit_ref_a = hit.object + 1;
    state->hit_ref_b = static_cast<int>(hit.primitive) + 1;
    // Has to follow the assignment of back_side, which volume_beyond reads to tell entering from
    // leaving.
    state->refraction_volume_tag = volume_beyond(state, object, host);
    data.object = hit.object;
    data.primitive = hit.primitive;
    state->renderer_data = &data;
}

int shade_ray(Color* result, RenderState* state, HitData& data) {
    Host& host = *current_host();
    // A state nested 41 deep returns 0 with the result left as the caller set it.
    if (nesting(state) > nesting_cap) return 0;
    // The search starts at distance 0, so the triangle the parent state hit, where a traced ray
    // usually begins, is excluded to keep the ray from hitting it again at once.
    const Hit hit = host.tracer->intersect(state->origin, state->direction, 0, infinity,
                                           exclusion_of(state->parent));
    int answer = 0;
    if (hit.object >= 0) {
        fill_hit(state, data, hit);
        const Object& object = *host.objects[hit.object];
        if (object.material) {
            // call_shader restores whatever it finds here, so the material stays the state's
            // current shader after the call too.
            state->current_shader = &object.material->record;
            answer = call_shader(*object.material, result, state);
        } else {
            *result = Color{0, 0, 0, 1};
        }
    } else {
        // A miss leaves the ray where it started: no object, no distance, and the same volume
        // beyond as the one it travels in.
        state->distance = 0;
        state->instance_tag = 0;
        state->point = state->origin;
        state->refraction_volume_tag = state->volume_tag;
        // A ray traced with no outer shader (a material clears it for refraction and
        // transparency) sees the scene's environment, as mi_trace_environment does.
        ShaderInstance* environment = host.instance(state->outer_shader_tag);
        if (!environment) environment = host.environment;
        if (environment) {
            answer = call_shader(*environment, result, state);
        } else {
            *result = Color{0, 0, 0, 0};
        }
    }
    // Runs last, on hits and misses alike, so the volume shader receives the colour already in
    // result and can change it. The call stands left of || so that it runs whatever the answer
    // was; the combined answer is 0 or 1.
    if (ShaderInstance* volume = host.instance(state->volume_tag))
        answer = call_shader(*volume, result, state) || answer;
    return answer;
}

void aim_eye_ray(RenderState* state, HitData& data, float x, float y) {
    const CameraRecord& camera = *state->camera;
    state->raster_x = x;
    state->raster_y = y;
    const float xres = static_cast<float>(camera.x_resolution);
    const float yres = static_cast<float>(camera.y_resolution);
    // Raster positions map to -0.5..0.5 of the aperture about the picture's centre: x = 480 of 640
    // gives 0.25 * aperture. Dividing by aspect scales the height, y grows upwards, and the view
    // is along -z.
    state->direction = normalized({(x / xres - 0.5f) * camera.aperture,
                                   (y / yres - 0.5f) * camera.aperture / camera.aspect,
                                   -camera.focal_length});
    state->renderer_data = &data;
}

void top_level_state(RenderState* state, HitData& data, float x, float y, int thread) {
    Host& host = *current_host();
    *state = RenderState{};
    state->camera = &host.camera;
    state->options = &host.options;
    state->ray_type = RAY_EYE;
    // Reads the resolution and aperture through state->camera, so the camera must be set before
    // this call.
    aim_eye_ray(state, data, x, y);
    state->ior_to = state->ior_from = 1;
    // The environment starts as the outer shader, which is what shade_ray calls when an eye ray
    // misses everything; 0 stands for none.
    state->outer_shader_tag = host.environment ? host.environment->tag : 0;
    state->volume_tag = state->refraction_volume_tag = host.camera.camera_volume;
#if SHADER_INTERFACE_NEWER
    // In this branch thread indexes the host's slots, so it must be the number of an existing one.
    state->thread_info = &host.thread_slots[thread].info;
    state->reduced_shading = host.scene.options.reduced_shading ? 1 : 0;
#else
    (void)thread;
#endif
}

// Inits and exits run for no particular pixel. The aim at raster 0, 0 would point to a picture
// corner, so the direction is replaced by the view axis.
void lifecycle_state(RenderState* state, HitData& data, int thread) {
    top_level_state(state, data, 0, 0, thread);
    state->direction = {0, 0, -1};
}

} // namespace stand_in
