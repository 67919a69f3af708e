/*
 * Builds a triangle mesh from an object's JSON geometry and offers operations on finished meshes.
 * build_mesh picks a shape function by name; that function reads its settings through the field
 * helpers and appends to a shared Builder, whose positions, normals and two built-in texture
 * spaces grow in step, so one index serves them all. Bad settings end in a SceneError naming the
 * object. Positions are then checked for finiteness before further texture spaces are derived.
 * Round shapes stay centred on the origin, and shape_center gives the offset that the mesh leaves
 * out.
 */
#include "mesh.h"

#include <cmath>
#include <vector>

#include "scene_values.h"

namespace stand_in {

using nlohmann::json;

namespace {

// Callers depend on this never returning: they index arrays or use sizes right after a check that
// ends here.
[[noreturn]] void fail(const ObjectSettings& o, const std::string& what) {
    throw SceneError("object \"" + o.name + "\": " + what);
}

// The fallback stands in for an absent key alone. A value that is present goes to
// single_precision, with the object and field named for its message.
float number_field(const ObjectSettings& o, const char* name, float fallback) {
    if (!o.geometry.contains(name)) return fallback;
    return single_precision(o.geometry[name], "object \"" + o.name + "\": " + name);
}

Vector3 vector_of(const ObjectSettings& o, const json& v, const char* name) {
    // The order matters: the array and size tests come first and short-circuit, so v[0] to v[2]
    // are read only when there are exactly three elements.
    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() ||
        !v[2].is_number())
        fail(o, std::string(name) + ": expected [x, y, z]");
    const std::string where = "object \"" + o.name + "\": " + name;
    return {single_precision(v[0], where), single_precision(v[1], where),
            single_precision(v[2], where)};
}

Vector3 vector_field(const ObjectSettings& o, const char* name, Vector3 fallback) {
    return o.geometry.contains(name) ? vector_of(o, o.geometry[name], name) : fallback;
}

// The range 3 to 1024 applies to a given value, not to the fallback, which is how a plane can
// default to 1. The cap bounds the mesh: a sphere at 1024 has 2049 x 1025 = 2,100,225 vertices,
// well within an unsigned index.
int segments_field(const ObjectSettings& o, int fallback) {
    if (!o.geometry.contains("segments")) return fallback;
    return static_cast<int>(
        whole_number(o.geometry["segments"], "object \"" + o.name + "\": segments", 3, 1024));
}

struct Builder {
    Mesh mesh;
    // Appends one entry to each per-vertex array and returns its index. The normal may come in at
    // any length, as it is normalized here. Space 0 takes (u, v, 0) and space 1 the object-space
    // point, so both spaces must exist before the first call.
    unsigned vertex(Vector3 p, Vector3 n, float u, float v) {
        mesh.positions.push_back(p);
        mesh.normals.push_back(normalized(n));
        mesh.spaces[0].push_back({u, v, 0});
        mesh.spaces[1].push_back(p);
        return static_cast<unsigned>(mesh.positions.size() - 1);
    }
    void triangle(unsigned a, unsigned b, unsigned c) { mesh.triangles.push_back({a, b, c}); }
    // Corners in order; uv (0,0), (1,0), (1,1), (0,1).
    void quad(Vector3 c0, Vector3 c1, Vector3 c2, Vector3 c3) {
        // One normal from the edges at c0 serves all four corners, so the face is shaded flat. c2
        // has no say in it, and the face is split along the diagonal from c0 to c2. Corners that
        // run counter-clockwise as seen by the viewer give a normal towards the viewer.
        const Vector3 n = cross(c1 - c0, c3 - c0);
        const unsigned a = vertex(c0, n, 0, 0), b = vertex(c1, n, 1, 0), c = vertex(c2, n, 1, 1),
                       d = vertex(c3, n, 0, 1);
        triangle(a, b, c);
        triangle(a, c, d);
    }
    // A grid of (nu+1) x (nv+1) vertices from a parametric surface, told each vertex's column
    // and row as well as its (u, v).
    template <class Surface> void indexed_grid(int nu, int nv, Surface surface) {
        // Indices start after what the mesh already holds, so a grid can be added to a mesh that
        // has other parts.
        const unsigned first = static_cast<unsigned>(mesh.positions.size());
        const size_t vertices = first + size_t(nu + 1) * (nv + 1);
        for (std::vector<Vector3>* v :
             {&mesh.positions, &mesh.normals, &mesh.spaces[0], &mesh.spaces[1]})
            v->reserve(vertices);
        mesh.triangles.reserve(mesh.triangles.size() + size_t(2) * nu * nv);
        for (int j = 0; j <= nv; ++j)
            for (int i = 0; i <= nu; ++i) {
                // The last column and row reach exactly 1. A surface that closes on itself
                // therefore has two sets of vertices at its seam, one with u = 0 and one with u =
                // 1; sharing them would run the texture backwards across the last cell.
                const float u = float(i) / nu, v = float(j) / nv;
                Vector3 p, n;
                // The surface must set both p and n, as nothing else gives them a value here.
                surface(i, j, u, v, p, n);
                vertex(p, n, u, v);
            }
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i) {
                // Vertices were stored row by row, so one row up is nu + 1 further on. With nu = 2
                // and first = 0, the first cell has a = 0, b = 1, c = 4, d = 3 and gives triangles
                // (0, 1, 4) and (0, 4, 3). They face the side that the u direction crossed with
                // the v direction points to.
                const unsigned a = first + j * (nu + 1) + i, b = a + 1, c = a + nu + 2,
                               d = a + nu + 1;
                triangle(a, b, c);
                triangle(a, c, d);
            }
    }
    template <class Surface> void grid(int nu, int nv, Surface surface) {
        indexed_grid(nu, nv, [&](int, int, float u, float v, Vector3& p, Vector3& n) {
            surface(u, v, p, n);
        });
    }
};

constexpr float two_pi = 6.28318530717958647692f;
constexpr float pi = 3.14159265358979323846f;

// Round shapes are built around the origin: their object space is centred on their `center`.
void sphere(Builder& b, const ObjectSettings& o) {
    const float radius = number_field(o, "radius", 1);
    if (radius <= 0) fail(o, "radius must be positive");
    const int n = segments_field(o, 32);
    // u longitude, v latitude from the -y pole to the +y pole. Each column keeps its longitude and
    // each row its latitude, so their sines and cosines are taken once.
    std::vector<float> cos_phi(2 * n + 1), sin_phi(2 * n + 1), cos_theta(n + 1), sin_theta(n + 1);
    // Twice as many columns as rows, since longitude spans twice the angle of latitude: with n =
    // 32 both step by 5.625 degrees.
    for (int i = 0; i <= 2 * n; ++i) {
        const float phi = float(i) / (2 * n) * two_pi;
        cos_phi[i] = std::cos(phi);
        sin_phi[i] = std::sin(phi);
    }
    for (int j = 0; j <= n; ++j) {
        const float theta = (float(j) / n - 0.5f) * pi;
        cos_theta[j] = std::cos(theta);
        sin_theta[j] = std::sin(theta);
    }
    b.indexed_grid(2 * n, n, [&](int i, int j, float, float, Vector3& p, Vector3& normal) {
        // Already of unit length, so scaling by the radius gives the point. The minus on z makes
        // longitude run from +x towards -z, which keeps the grid's triangles counter-clockwise
        // from outside. Near each pole a whole row of vertices gathers at one point, each with its
        // own u.
        normal = {cos_theta[j] * cos_phi[i], sin_theta[j], -cos_theta[j] * sin_phi[i]};
        p = normal * radius;
    });
}

void quad(Builder& b, const ObjectSettings& o) {
    if (!o.geometry.contains("corners") || !o.geometry["corners"].is_array() ||
        o.geometry["corners"].size() != 4)
        fail(o, "corners: expected four points");
    Vector3 c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = vector_of(o, o.geometry["corners"][i], "corners");
    b.quad(c[0], c[1], c[2], c[3]);
}

// A plane's [width, depth].
std::pair<float, float> plane_size(const ObjectSettings& o) {
    // Used by both plane and surface_point, so that the default and the checks are the same for
    // the mesh and for its sample point.
    if (!o.geometry.contains("size")) return {1, 1};
    const json& s = o.geometry["size"];
    if (!s.is_array() || s.size() != 2 || !s[0].is_number() || !s[1].is_number())
        fail(o, "size: expected [width, depth]");
    const std::string where = "object \"" + o.name + "\": size";
    return {single_precision(s[0], where), single_precision(s[1], where)};
}

void plane(Builder& b, const ObjectSettings& o) {
    const Vector3 center = vector_field(o, "center", {0, 0, 0});
    // Plain names, not a structured binding: the lambda below captures them.
    const std::pair<float, float> size = plane_size(o);
    const float w = size.first, d = size.second;
    // In the xz plane facing +y; u along +x, v along -z; divided finely when asked (for
    // displacement).
    const int n = o.geometry.contains("segments") ? segments_field(o, 1) : 1;
    // u towards +x crossed with v towards -z gives +y, so the winding agrees with the constant
    // normal.
    b.grid(n, n, [&](float u, float v, Vector3& p, Vector3& normal) {
        p = center + Vector3{(u - 0.5f) * w, 0, (0.5f - v) * d};
        normal = {0, 1, 0};
    });
}

void box(Builder& b, const ObjectSettings& o) {
    const Vector3 lo = vector_field(o, "min", {-0.5f, -0.5f, -0.5f});
    const Vector3 hi = vector_field(o, "max", {0.5f, 0.5f, 0.5f});
    // Written as a negation so that equal bounds fail, which would flatten the box, and so would a
    // NaN.
    if (!(lo.x < hi.x && lo.y < hi.y && lo.z < hi.z)) fail(o, "min must lie below max");
    // Each argument picks a bound on its axis: 0 the lower, 1 the upper. at(1, 0, 1) is (hi.x,
    // lo.y, hi.z).
    auto at = [&](int x, int y, int z) {
        return Vector3{x ? hi.x : lo.x, y ? hi.y : lo.y, z ? hi.z : lo.z};
    };
    // Each face counter-clockwise seen from outside.
    b.quad(at(0, 0, 1), at(1, 0, 1), at(1, 1, 1), at(0, 1, 1)); // +z
    b.quad(at(1, 0, 0), at(0, 0, 0), at(0, 1, 0), at(1, 1, 0)); // -z
    b.quad(at(1, 0, 1), at(1, 0, 0), at(1, 1, 0), at(1, 1, 1)); // +x
    b.quad(at(0, 0, 0), at(0, 0, 1), at(0, 1, 1), at(0, 1, 0)); // -x
    b.quad(at(0, 1, 1), at(1, 1, 1), at(1, 1, 0), at(0, 1, 0)); // +y
    b.quad(at(0, 0, 0), at(1, 0, 0), at(1, 0, 1), at(0, 0, 1)); // -y
}

void cylinder(Builder& b, const ObjectSettings& o) {
    const float radius = number_field(o, "radius", 0.5f), height = number_field(o, "height", 1);
    if (radius <= 0 || height <= 0) fail(o, "radius and height must be positive");
    const int n = segments_field(o, 32);
    // Side along +y: u around, v up.
    b.grid(n, 1, [&](float u, float v, Vector3& p, Vector3& normal) {
        const float phi = u * two_pi;
        normal = {std::cos(phi), 0, -std::sin(phi)};
        p = normal * radius + Vector3{0, (v - 0.5f) * height, 0};
    });
    // The caps get rim vertices of their own rather than the side's, because their normals point
    // along y and their uv is a disc about (0.5, 0.5). Sharing them would blur the edge in
    // shading.
    for (int side = 0; side < 2; ++side) {
        const float y = side ? height / 2 : -height / 2;
        const Vector3 n{0, side ? 1.0f : -1.0f, 0};
        const unsigned hub = b.vertex(Vector3{0, y, 0}, n, 0.5f, 0.5f);
        const unsigned first = static_cast<unsigned>(b.mesh.positions.size());
        // The same setting and fallback as the side, so the rim points of cap and side coincide
        // and leave no gap.
        const int count = segments_field(o, 32);
        for (int i = 0; i <= count; ++i) {
            const float phi = float(i) / count * two_pi;
            const float cx = std::cos(phi), cz = -std::sin(phi);
            b.vertex(Vector3{cx * radius, y, cz * radius}, n, 0.5f + cx / 2, 0.5f - cz / 2);
        }
        for (int i = 0; i < count; ++i) {
            // The rim runs counter-clockwise seen from above, so the top cap takes it in order and
            // the bottom one swaps two corners to face down.
            if (side)
                b.triangle(hub, first + i, first + i + 1);
            else
                b.triangle(hub, first + i + 1, first + i);
        }
    }
}

void torus(Builder& b, const ObjectSettings& o) {
    const float major = number_field(o, "major_radius", 1),
                minor = number_field(o, "minor_radius", 0.25f);
    // A minor radius as large as the major would close the hole and make the tube meet itself at
    // the axis.
    if (major <= 0 || minor <= 0 || minor >= major)
        fail(o, "the radii must be positive, the minor below the major");
    const int n = segments_field(o, 32);
    // In the xz plane: u around the major circle, v around the tube.
    b.grid(2 * n, n, [&](float u, float v, Vector3& p, Vector3& normal) {
        const float phi = u * two_pi, theta = v * two_pi;
        const Vector3 ring{std::cos(phi), 0, -std::sin(phi)};
        // The tube's cross-section lies in the plane of ring and +y: theta = 0 points away from
        // the axis, a quarter turn points up.
        normal = ring * std::cos(theta) + Vector3{0, std::sin(theta), 0};
        p = ring * major + normal * minor;
    });
}

unsigned index(const ObjectSettings& o, const json& value) {
    // A number written as 2.0 is refused too, as JSON holds it as a float. The bounds passed below
    // let the cast to unsigned keep the value; whether the index lies within the points is tested
    // in triangles.
    if (!value.is_number_integer()) fail(o, "indices: expected integers");
    return static_cast<unsigned>(
        whole_number(value, "object \"" + o.name + "\": indices", 0, UINT32_MAX));
}

void triangles(Builder& b, const ObjectSettings& o) {
    // A missing key becomes a null value, which fails the array test below with the same message
    // as a wrong type. The conditional yields a temporary, which the reference keeps alive to the
    // end of the function.
    const json& points = o.geometry.contains("points") ? o.geometry["points"] : json();
    const json& indices = o.geometry.contains("indices") ? o.geometry["indices"] : json();
    if (!points.is_array() || points.empty()) fail(o, "points: expected a list of [x, y, z]");
    if (!indices.is_array() || indices.empty()) fail(o, "indices: expected a list");
    // Nested and flat lists come to the same: [[0, 1, 2], [0, 2, 3]] and [0, 1, 2, 0, 2, 3] both
    // give six indices. The total is what must divide by three.
    std::vector<unsigned> flat;
    for (const json& i : indices) {
        if (i.is_array()) {
            for (const json& k : i) {
                flat.push_back(index(o, k));
            }
        } else if (i.is_number_integer()) {
            flat.push_back(index(o, i));
        } else {
            fail(o, "indices: expected integers");
        }
    }
    if (flat.size() % 3 != 0) fail(o, "indices: a multiple of three");
    const json* uv = o.geometry.contains("uv") ? &o.geometry["uv"] : nullptr;
    if (uv && (!uv->is_array() || uv->size() != points.size()))
        fail(o, "uv: one coordinate per point");
    std::vector<Vector3> normals(points.size(), Vector3{0, 0, 0});
    std::vector<Vector3> positions;
    for (const json& p : points)
        positions.push_back(vector_of(o, p, "points"));
    for (size_t t = 0; t < flat.size(); t += 3) {
        // Must come before the cross product and the sums, which index positions and normals with
        // these values.
        for (int k = 0; k < 3; ++k)
            if (flat[t + k] >= points.size()) fail(o, "indices: an index past the points");
        // Left unnormalized on purpose of weighting: its length is twice the triangle's area, so
        // large faces count for more. Right triangles with legs of 1 and of 2 add vectors of
        // length 1 and 4. Builder::vertex normalizes the sum later. Points repeated in the list
        // under different indices are not joined, so a crease stays between them.
        const Vector3 n = cross(positions[flat[t + 1]] - positions[flat[t]],
                                positions[flat[t + 2]] - positions[flat[t]]);
        for (int k = 0; k < 3; ++k)
            normals[flat[t + k]] = normals[flat[t + k]] + n;
    }
    for (size_t i = 0; i < positions.size(); ++i) {
        float u = 0, v = 0;
        if (uv) {
            const json& c = (*uv)[i];
            // More than two numbers are accepted, and those after v are ignored.
            if (!c.is_array() || c.size() < 2 || !c[0].is_number() || !c[1].is_number())
                fail(o, "uv: expected [u, v]");
            u = single_precision(c[0], "object \"" + o.name + "\": uv");
            v = single_precision(c[1], "object \"" + o.name + "\": uv");
        }
        b.vertex(positions[i], normals[i], u, v);
    }
    for (size_t t = 0; t < flat.size(); t += 3)
        b.triangle(flat[t], flat[t + 1], flat[t + 2]);
}

} // namespace

Mesh build_mesh(const ObjectSettings& object) {
    Builder b;
    // Has to precede the shape functions, since Builder::vertex writes to spaces 0 and 1. The
    // object's own spaces are appended after the built-in ones, in the order given.
    b.mesh.spaces.resize(BUILT_IN_TEXTURE_SPACES);
    if (object.shape == "sphere")
        sphere(b, object);
    else if (object.shape == "quad")
        quad(b, object);
    else if (object.shape == "plane")
        plane(b, object);
    else if (object.shape == "box")
        box(b, object);
    else if (object.shape == "cylinder")
        cylinder(b, object);
    else if (object.shape == "torus")
        torus(b, object);
    else if (object.shape == "triangles")
        triangles(b, object);
    else
        fail(object, "unknown shape \"" + object.shape + "\"");
    // Finite settings can still overflow when added or multiplied, so the test is made on the
    // built points.
    if (!all_finite(b.mesh)) fail(object, "its points lie beyond the single-precision range");
    for (const TextureSpaceSettings& given : object.texture_spaces) {
        // The source is one of the two built-in spaces, not an earlier space of the object. The
        // reference can dangle once push_back below grows the list, so it is fetched anew on each
        // turn and not used after the push.
        const std::vector<Vector3>& from = b.mesh.spaces[given.from_uv ? 0 : 1];
        std::vector<Vector3> space;
        space.reserve(from.size());
        for (const Vector3& p : from)
            space.push_back(given.transform.point(p));
        b.mesh.spaces.push_back(std::move(space));
    }
    return b.mesh;
}

// Looks at positions alone; normals and texture spaces are not tested. One infinity or NaN is
// enough for false.
bool all_finite(const Mesh& mesh) {
    for (const Vector3& p : mesh.positions)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    return true;
}

bool round_shape(const ObjectSettings& object) {
    return object.shape == "sphere" || object.shape == "cylinder" || object.shape == "torus";
}

// A plane also has a center setting but adds it to its points when built, so it gets zero here;
// returning its center would count it twice.
Vector3 shape_center(const ObjectSettings& object) {
    return round_shape(object) ? vector_field(object, "center", {0, 0, 0}) : Vector3{0, 0, 0};
}

// Gives a point on the shape in the space build_mesh uses, so for round shapes the center is left
// out. It expects geometry that build_mesh has accepted, because corners and points are indexed
// without a check. A torus with radii 1 and 0.25 gives (1, 0.25, 0), the top of its tube.
Vector3 surface_point(const ObjectSettings& o) {
    if (o.shape == "sphere") return {0, number_field(o, "radius", 1), 0};
    if (o.shape == "cylinder") return {0, number_field(o, "height", 1) / 2, 0};
    if (o.shape == "torus")
        return {number_field(o, "major_radius", 1), number_field(o, "minor_radius", 0.25f), 0};
    if (o.shape == "quad") return vector_of(o, o.geometry["corners"][0], "corners");
    if (o.shape == "box") return vector_field(o, "min", {-0.5f, -0.5f, -0.5f});
    if (o.shape == "triangles") return vector_of(o, o.geometry["points"][0], "points");
    // A plane's first corner, as it is built.
    const auto [w, d] = plane_size(o);
    // The grid's vertex at u = 0, v = 0: a size of [4, 2] about the origin gives (-2, 0, 1).
    return vector_field(o, "center", {0, 0, 0}) + Vector3{-w / 2, 0, d / 2};
}

// Recomputes normals from the current positions, weighted by area. Vertices are joined by index
// and not by place, so each side of a sphere's seam sums just its own triangles.
void smooth_normals(Mesh& mesh) {
    std::vector<Vector3> sums(mesh.positions.size(), Vector3{0, 0, 0});
    for (const auto& t : mesh.triangles) {
        const Vector3 n = cross(mesh.positions[t[1]] - mesh.positions[t[0]],
                                mesh.positions[t[2]] - mesh.positions[t[0]]);
        for (unsigned k : t)
            sums[k] = sums[k] + n;
    }
    // A vertex that no triangle uses, or whose faces cancel out, has a zero sum with no direction
    // and keeps its old normal.
    for (size_t i = 0; i < sums.size(); ++i)
        if (length(sums[i]) > 0) mesh.normals[i] = normalized(sums[i]);
}

// Works on a copy and leaves the texture spaces as they were, so they still hold coordinates from
// before the transform.
Mesh transformed(const Mesh& mesh, const Transform& transform) {
    Mesh result = mesh;
    Transform inverse;
    invert(transform, inverse);
    for (Vector3& p : result.positions)
        p = transform.point(p);
    // Normals go through the inverse so that they stay perpendicular under uneven scaling. With x
    // doubled, a face with normal along (1, 1, 0) needs (0.5, 1, 0), whereas moving it like a
    // point would give (2, 1, 0). Lengths change on the way, hence the normalizing.
    for (Vector3& n : result.normals)
        n = normalized(inverse.normal_by_inverse(n));
    return result;
}

} // namespace stand_in
