// Triangle meshes generated from the scene's shapes, with their texture spaces.
#pragma once

#include <array>
#include <vector>

#include "scene.h"

namespace stand_in {

struct Mesh {
    std::vector<Vector3> positions, normals;
    std::vector<std::array<unsigned, 3>> triangles;
    // Per texture space, one coordinate per vertex. Space 0: the shape's own parameterisation
    // (u, v, 0); space 1: the vertex's position in object space; then those the object gives.
    std::vector<std::vector<Vector3>> spaces;
};

// Spaces of every mesh, and the most an object may carry.
enum { BUILT_IN_TEXTURE_SPACES = 2, MAX_TEXTURE_SPACES = 8 };

// The object's mesh in object space; SceneError on bad shape fields.
Mesh build_mesh(const ObjectSettings& object);

// The same mesh with positions and normals carried by a transform.
Mesh transformed(const Mesh& mesh, const Transform& transform);

} // namespace stand_in
