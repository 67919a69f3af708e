/*
 * Builds, multiplies and inverts 4x4 transforms stored row by row for row vectors, with
 * translation in elements 12 to 14. A product a * b therefore applies a first and then b, so the
 * rotation builder turns about x, then y, then z. The camera builder assembles a camera-to-world
 * matrix and uses the general inverse to get world to camera.
 */
#include "transforms.h"

namespace stand_in {

Transform operator*(const Transform& a, const Transform& b) {
    Transform r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[i * 4 + k] * b.m[k * 4 + j];
            r.m[i * 4 + j] = sum;
        }
    return r;
}

// Reduces the left half of [in | identity] to the identity, which leaves the inverse in the right
// half. The input is copied first, so out may be the same object; on failure out becomes a default
// Transform.
bool invert(const Transform& in, Transform& out) {
    // Gauss-Jordan on a copy, in double for accuracy.
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j)
            a[i][j] = j < 4 ? in.m[i * 4 + j] : (j - 4 == i ? 1.0 : 0.0);
    for (int column = 0; column < 4; ++column) {
        // Takes the largest remaining entry of the column, so a zero on the diagonal does not stop
        // an invertible matrix.
        int pivot = column;
        for (int r = column + 1; r < 4; ++r)
            if (std::fabs(a[r][column]) > std::fabs(a[pivot][column])) pivot = r;
        // The threshold is absolute: a uniform scale of 1e-5 inverts, one of 1e-13 counts as
        // singular.
        if (std::fabs(a[pivot][column]) < 1e-12) {
            out = Transform{};
            return false;
        }
        for (int j = 0; j < 8; ++j)
            std::swap(a[column][j], a[pivot][j]);
        const double scale = 1.0 / a[column][column];
        for (int j = 0; j < 8; ++j)
            a[column][j] *= scale;
        for (int r = 0; r < 4; ++r) {
            if (r == column) continue;
            // Saved first, because the loop overwrites a[r][column] while later columns still need
            // it.
            const double factor = a[r][column];
            for (int j = 0; j < 8; ++j)
                a[r][j] -= factor * a[column][j];
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i * 4 + j] = static_cast<float>(a[i][j + 4]);
    return true;
}

Transform translation(Vector3 t) {
    Transform r;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

Transform scaling(Vector3 s) {
    Transform r;
    r.m[0] = s.x;
    r.m[5] = s.y;
    r.m[10] = s.z;
    return r;
}

Transform rotation_degrees(Vector3 angles) {
    const double to_radians = M_PI / 180.0;
    auto about = [](int axis, double radians) {
        Transform r;
        const float c = static_cast<float>(std::cos(radians));
        const float s = static_cast<float>(std::sin(radians));
        // Axis 0 gives i = 1 and j = 2, so 90 degrees about x takes +y to +z.
        const int i = (axis + 1) % 3, j = (axis + 2) % 3;
        // Row-vector form of a right-handed rotation about the axis.
        r.m[i * 4 + i] = c;
        r.m[i * 4 + j] = s;
        r.m[j * 4 + i] = -s;
        r.m[j * 4 + j] = c;
        return r;
    };
    return about(0, angles.x * to_radians) * about(1, angles.y * to_radians) *
           about(2, angles.z * to_radians);
}

Transform look_at(Vector3 position, Vector3 target, Vector3 up) {
    const Vector3 back = normalized(position - target); // camera +z
    Vector3 right = normalized(cross(up, back));
    // An up parallel to the view gives a zero cross product, so world x stands in.
    if (length(right) == 0) right = {1, 0, 0};
    // Recomputed from the other two axes, so the given up need not be perpendicular to the view.
    const Vector3 true_up = cross(back, right);
    // Camera to world has rows right, up, back, position; world to camera is its inverse.
    Transform camera_to_world;
    const Vector3 rows[3] = {right, true_up, back};
    for (int i = 0; i < 3; ++i) {
        camera_to_world.m[i * 4 + 0] = rows[i].x;
        camera_to_world.m[i * 4 + 1] = rows[i].y;
        camera_to_world.m[i * 4 + 2] = rows[i].z;
    }
    camera_to_world.m[12] = position.x;
    camera_to_world.m[13] = position.y;
    camera_to_world.m[14] = position.z;
    Transform world_to_camera;
    invert(camera_to_world, world_to_camera);
    return world_to_camera;
}

} // namespace stand_in
