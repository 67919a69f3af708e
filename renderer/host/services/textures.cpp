// Textures: image and shader textures looked up, their sizes, and the triangle data of a hit.
#include <vector>

#include "host.h"
#include "recording.h"
#include "renderer.h"

namespace stand_in {
namespace {

// A shader used as a texture: texture_coord holds the coordinate for the call.
int call_texture_shader(ShaderInstance& shader, void* result, RenderState* state,
                        const Vector3* coordinate) {
    // The shader runs on the caller's own state, not on a copy, so the coordinate is put back
    // after the call; otherwise the caller would go on shading with the texture's coordinate. A
    // null coordinate lets the shader use the one already in the state.
    const Vector3 saved = state->texture_coord;
    if (coordinate) state->texture_coord = *coordinate;
    const int answer = call_shader(shader, result, state);
    state->texture_coord = saved;
    return answer;
}

// An image texture is read at the coordinate's (x, y) and converted; a shader texture is called.
template <class Value, class Convert>
int lookup_texture(const char* name, Value* value, RenderState* state, Tag tag, Vector3* coordinate,
                   Convert convert) {
    // Recorded before the checks, so failed lookups appear too, under the name of the service that
    // was called.
    record_call(name, state, tag, coordinate);
    Host* host = current_host();
    if (!host || !value) return 0;
    // The tag's kind decides the branch, since host->texture() gives null for other kinds. A
    // texture needs a coordinate, which a shader can do without.
    if (Texture* texture = host->texture(tag)) {
        if (!coordinate) return 0;
        *value = convert(texture->solid ? texture->solid->lookup(*coordinate)
                                        : texture->image.lookup(coordinate->x, coordinate->y));
        return 1;
    }
    // The shader writes straight into value and convert is not applied, so it must produce the
    // type the service returns: a float for a scalar lookup, for example.
    if (ShaderInstance* shader = host->instance(tag))
        return call_texture_shader(*shader, value, state, coordinate);
    // The tag is neither a texture nor a shader; value keeps what it held.
    return 0;
}
} // namespace
} // namespace stand_in

using namespace stand_in;

int mi_lookup_color_texture(Color* color, RenderState* state, Tag tag, Vector3* coordinate) {
    return lookup_texture("mi_lookup_color_texture", color, state, tag, coordinate,
                          [](Color c) { return c; });
}

int mi_lookup_scalar_texture(float* value, RenderState* state, Tag tag, Vector3* coordinate) {
    // The scalar is the plain mean of the three channels, without alpha: (0.2, 0.4, 0.9) gives
    // 0.5.
    return lookup_texture("mi_lookup_scalar_texture", value, state, tag, coordinate,
                          [](Color c) { return (c.r + c.g + c.b) / 3; });
}

int mi_lookup_vector_texture(Vector3* value, RenderState* state, Tag tag, Vector3* coordinate) {
    // Channels become components unscaled, so (0.5, 0.5, 1) stays as it is and is not spread to -1
    // to 1.
    return lookup_texture("mi_lookup_vector_texture", value, state, tag, coordinate, [](Color c) {
        return Vector3{c.r, c.g, c.b};
    });
}

// Null output pointers are skipped, and an unknown tag writes nothing.
int mi_texture_info(Tag tag, int* width, int* height, void** parameters) {
    record_call("mi_texture_info", nullptr, tag);
    Host* host = current_host();
    if (!host) return 0;
    if (Texture* texture = host->texture(tag)) {
        if (width) *width = texture->image.width();
        if (height) *height = texture->image.height();
        if (parameters) *parameters = nullptr;
        return 1;
    }
    if (ShaderInstance* shader = host->instance(tag)) {
        // A shader texture has no size; its parameters are handed out.
        if (width) *width = 0;
        if (height) *height = 0;
        if (parameters) *parameters = shader->parameters();
    }
    return 0;
}

int mi_tri_vectors(RenderState* state, int which, int space, Vector3** a, Vector3** b,
                   Vector3** c) {
    record_call("mi_tri_vectors", state, static_cast<char>(which), space);
    // Cleared first, so that each early return below leaves null pointers and no stale ones.
    if (a) *a = nullptr;
    if (b) *b = nullptr;
    if (c) *c = nullptr;
    Host* host = current_host();
    const auto* data = state ? static_cast<const HitData*>(state->renderer_data) : nullptr;
    // The object number indexes the host's list, so a negative or too large one is refused before
    // use.
    if (!host || !data || data->object < 0 ||
        data->object >= static_cast<int>(host->objects.size()))
        return 0;
    Mesh& mesh = host->objects[data->object]->mesh;
    const auto& triangle = mesh.triangles[data->primitive];
    std::vector<Vector3>* source = nullptr;
    // Positions ignore space. For texture spaces it is an index: a mesh with two spaces accepts 0
    // and 1 and refuses 2. Another letter leaves source null.
    if (which == 'p') source = &mesh.positions;
    if (which == 't' && space >= 0 && space < static_cast<int>(mesh.spaces.size()))
        source = &mesh.spaces[space];
    if (!source) return 0;
    // The same three vertex indices serve positions and texture spaces. The pointers lead into the
    // host's mesh, not to copies, so a write through them changes the mesh.
    if (a) *a = &(*source)[triangle[0]];
    if (b) *b = &(*source)[triangle[1]];
    if (c) *c = &(*source)[triangle[2]];
    return 1;
}
