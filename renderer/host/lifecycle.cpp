// The shaders' lifecycle: shader inits (no block) and instance inits when requested, then
// instance exits and the shader-level exits.
#include <map>
#include <set>

#include "host.h"

namespace stand_in {

namespace {

// The distinct shaders of the scene, in the order of their first instance.
std::vector<ShaderInstance*> first_instances(Host& host) {
    std::vector<ShaderInstance*> firsts;
    // The key holds the library as well as the shader name, because two libraries may export the
    // same name and each needs its own shader-level init.
    std::set<std::pair<std::string, std::string>> seen;
    for (auto& s : host.shaders)
        if (seen.insert({s->library, s->shader}).second) firsts.push_back(s.get());
    return firsts;
}

// Adds to the common lifecycle state what belongs to one instance: the object using it, a point on
// that object and its own record. Inits and exits both build their state here, so the two calls
// see the same set-up.
void instance_state(ShaderInstance& s, RenderState* state, HitData& data) {
    lifecycle_state(state, data);
    state->instance_tag = s.used_by_object;
    if (const Object* object = current_host()->object(s.used_by_object))
        state->point = object->surface_point;
    if (s.used_as_volume) state->volume_tag = s.tag;
    state->current_shader = &s.record;
}

} // namespace

void Session::init(int frame) {
    // The frame number must be set first, so that the inits run with the new frame in the camera.
    current_host()->camera.frame_number = frame;
    init();
}

void Session::init() {
    Host& host = *current_host();
    set_current_thread_index(0);
    // Every frame's lifecycle draws the same numbers, whichever frames came before it.
    seed_shared_random(host.scene.options.seed);
    std::map<std::pair<std::string, std::string>, bool> requested;
    for (ShaderInstance* first : first_instances(host)) {
        int request = 0;
        if (first->init) {
            RenderState state{};
            HitData data;
            lifecycle_state(&state, data);
            first->init(&state, nullptr, &request);
        }
        // A shader without an init function counts as not requesting, so its instances get neither
        // init nor exit calls.
        requested[{first->library, first->shader}] = request != 0;
    }
    for (auto& s : host.shaders) {
        s->instance_init_requested = requested[{s->library, s->shader}];
        if (!s->instance_init_requested || !s->init) continue;
        RenderState state{};
        HitData data;
        instance_state(*s, &state, data);
        // Only the shader-level call decides about instance inits; what an instance writes here is
        // dropped.
        int ignored = 0;
        s->init(&state, s->parameters(), &ignored);
    }
    host.initialised = true;
    // Displacement calls shaders, so it has to wait until their inits have run.
    apply_displacement(host);
}

void Session::exit() {
    Host& host = *current_host();
    if (!host.initialised) return;
    // Cleared before the exits run, so a second call without a new init returns at once.
    host.initialised = false;
    set_current_thread_index(0);
    for (auto& s : host.shaders) {
        if (!s->instance_init_requested || !s->exit) continue;
        RenderState state{};
        HitData data;
        instance_state(*s, &state, data);
        s->exit(&state, s->parameters());
    }
    // Shader-level exits come last, after the instances that may still use data shared by the
    // shader.
    for (ShaderInstance* first : first_instances(host)) {
        if (!first->exit) continue;
        RenderState state{};
        HitData data;
        lifecycle_state(&state, data);
        first->exit(&state, nullptr);
    }
}

} // namespace stand_in
