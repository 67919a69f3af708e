// Displacement: each vertex of a displaced object moved along its normal by what the object's
// displacement shader answers in a state at that vertex.
#include "host.h"

namespace stand_in {

namespace {

void displace(Object& object, int index) {
    Mesh mesh = object.undisplaced;
    for (size_t v = 0; v < mesh.positions.size(); ++v) {
        RenderState state{};
        HitData data;
        lifecycle_state(&state, data);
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
    smooth_normals(mesh);
    object.mesh = std::move(mesh);
}

} // namespace

void apply_displacement(Host& host) {
    bool any = false;
    for (size_t i = 0; i < host.objects.size(); ++i)
        if (host.objects[i]->displace) {
            displace(*host.objects[i], static_cast<int>(i));
            any = true;
        }
    if (!any) return;
    std::vector<Mesh> meshes;
    for (const auto& object : host.objects)
        meshes.push_back(object->mesh);
    host.tracer = std::make_unique<Tracer>(meshes, host.render_threads.get());
}

} // namespace stand_in
