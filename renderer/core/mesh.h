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

// Whether every position is a finite number (the intersection library takes no others).
bool all_finite(const Mesh& mesh);

// Round shapes (sphere, cylinder, torus) are built around the origin of their object space, which
// lies at their `center`: the translation the object's transform starts with.
Vector3 shape_center(const ObjectSettings& object);

// A point on the shape's surface in its object space: a sphere's centre plus its radius along
// +y, the top centre of a cylinder, the top of a torus's tube on +x, the first corner of the
// others (a box's `min`). Call after build_mesh has checked the fields.
Vector3 surface_point(const ObjectSettings& object);

// Normals again from the triangles around each vertex (after the positions moved).
void smooth_normals(Mesh& mesh);

// The same mesh with positions and normals carried by a transform.
Mesh transformed(const Mesh& mesh, const Transform& transform);

} // namespace stand_in
