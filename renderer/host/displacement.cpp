// Displacement: each vertex of a displaced object moved along its normal by what the object's
// displacement shader answers in a state at that vertex.
#include "host.h"

namespace stand_in {

namespace {

void displace_vertex(const Object& object, int index, Mesh& mesh, size_t v, int thread) {
    RenderState state{};
    HitData data;
    lifecycle_state(&state, data, thread);
    state.point = state.origin = mesh.positions[v];
    state.normal = state.geometric_normal = mesh.normals[v];
    state.direction = -mesh.normals[v];
    state.normal_dot_dir = -1;
    state.instance_tag = object.tag;
    for (size_t k = 0; k < mesh.spaces.size(); ++k)
        data.spaces[k] = mesh.spaces[k][v];
    state.texture_spaces = data.spaces;
    data.object = index;
    state.current_shader = &object.displace->record;
    float amount = 0;
    call_shader(*object.displace, &amount, &state);
    mesh.positions[v] = mesh.positions[v] + mesh.normals[v] * amount;
}

// The vertices in as many runs as there are render threads, each on its own thread and in states
// of that thread.
void displace(Object& object, int index, RenderThreads& threads) {
    Mesh mesh = object.undisplaced;
    const size_t count = mesh.positions.size();
    threads.run([&](int thread) {
        set_current_thread_index(thread);
        const size_t parts = static_cast<size_t>(threads.count());
        const size_t first = count * thread / parts, end = count * (thread + 1) / parts;
        for (size_t v = first; v < end; ++v)
            displace_vertex(object, index, mesh, v, thread);
        set_current_thread_index(0);
    });
    smooth_normals(mesh);
    object.mesh = std::move(mesh);
}

} // namespace

void apply_displacement(Host& host) {
    bool any = false;
    for (size_t i = 0; i < host.objects.size(); ++i)
        if (host.objects[i]->displace) {
            displace(*host.objects[i], static_cast<int>(i), *host.render_threads);
            any = true;
        }
    if (!any) return;
    std::vector<Mesh> meshes;
    for (const auto& object : host.objects)
        meshes.push_back(object->mesh);
    host.tracer = std::make_unique<Tracer>(meshes, host.render_threads.get());
}

} // namespace stand_in
