// Transforms between internal (camera), world and object space, matrices, and the raster
// position of a point.
#include <cmath>
#include <cstring>

#include "host.h"
#include "renderer.h"

namespace stand_in {
namespace {

// Internal space to the object's (or, with no object, the world's) and back.
Transform to_object(const RenderState* state) {
    // Falls back in steps: the state's object, then world space, then the identity when no host is
    // active.
    Host* host = current_host();
    const Object* object = host && state ? host->object(state->instance_tag) : nullptr;
    if (object) return object->internal_to_object;
    return host ? host->internal_to_world : Transform{};
}
// Follows the same fallbacks as to_object, so that a value taken to object space and back with an
// unchanged state uses a matching pair.
Transform from_object(const RenderState* state) {
    Host* host = current_host();
    const Object* object = host && state ? host->object(state->instance_tag) : nullptr;
    if (object) return object->object_to_internal;
    return host ? host->world_to_internal : Transform{};
}
Transform to_world() {
    Host* host = current_host();
    return host ? host->internal_to_world : Transform{};
}
[[maybe_unused]] Transform from_world() {
    Host* host = current_host();
    return host ? host->world_to_internal : Transform{};
}

// A null matrix counts as the identity, which is what a fresh Transform holds.
[[maybe_unused]] Transform matrix_of(const float* m) {
    Transform t;
    if (m) std::memcpy(t.m, m, sizeof t.m);
    return t;
}

} // namespace
} // namespace stand_in

using namespace stand_in;

// ---- transforms: internal space is camera space ----

#define SPACE_FUNCTION(name, kind, transform)                                                      \
    void name(RenderState* state, Vector3* out, Vector3* in) {                                     \
        (void)state;                                                                               \
        const Vector3 value = *in;                                                                 \
        *out = (transform).kind(value);                                                            \
    }
// The transform expression is pasted into the function body, which is how to_object(state) can use
// the parameter. The input is copied before the output is written, so both may be the same vector.
// Camera space is internal space, hence the identity for the camera pairs.
SPACE_FUNCTION(mi_point_to_camera, point, Transform{})
SPACE_FUNCTION(mi_point_from_camera, point, Transform{})
SPACE_FUNCTION(mi_point_to_world, point, to_world())
SPACE_FUNCTION(mi_point_to_object, point, to_object(state))
SPACE_FUNCTION(mi_point_from_object, point, from_object(state))
SPACE_FUNCTION(mi_vector_to_camera, vector, Transform{})
SPACE_FUNCTION(mi_vector_from_camera, vector, Transform{})
SPACE_FUNCTION(mi_vector_to_world, vector, to_world())
SPACE_FUNCTION(mi_vector_from_object, vector, from_object(state))
SPACE_FUNCTION(mi_point_from_world, point, from_world())
SPACE_FUNCTION(mi_vector_to_object, vector, to_object(state))
SPACE_FUNCTION(mi_vector_from_world, vector, from_world())

void mi_point_transform(Vector3* out, Vector3* in, const float* matrix) {
    // Copied first, so out and in may be the same vector.
    const Vector3 value = *in;
    *out = matrix_of(matrix).point(value);
}
void mi_vector_transform(Vector3* out, Vector3* in, const float* matrix) {
    const Vector3 value = *in;
    *out = matrix_of(matrix).vector(value);
}

// ---- matrices ----

void mi_matrix_ident(float* matrix) {
    const Transform identity;
    std::memcpy(matrix, identity.m, sizeof identity.m);
}
// The inverse is built in a local, so out may be the input matrix. It is written on failure too;
// the answer 0 is what tells the caller.
int mi_matrix_invert(float* out, const float* in) {
    Transform inverse;
    const bool ok = invert(matrix_of(in), inverse);
    std::memcpy(out, inverse.m, sizeof inverse.m);
    return ok ? 1 : 0;
}
void mi_matrix_prod(float* out, const float* a, const float* b) {
    // The product is complete before out is written, so out may be a or b. The order of the
    // factors matters.
    const Transform product = matrix_of(a) * matrix_of(b);
    std::memcpy(out, product.m, sizeof product.m);
}
void mi_matrix_rotate(float* matrix, Real x, Real y, Real z) {
    // The angles arrive in radians and rotation_degrees takes degrees: pi / 2 becomes 90.
    const double to_degrees = 180.0 / M_PI;
    const Transform r =
        rotation_degrees({static_cast<float>(x * to_degrees), static_cast<float>(y * to_degrees),
                          static_cast<float>(z * to_degrees)});
    std::memcpy(matrix, r.m, sizeof r.m);
}

#if SHADER_INTERFACE_OLDER
// The raster position a point in internal space projects to.
void mi_point_to_raster(RenderState* state, Vector3* out, Vector3* in) {
    const CameraRecord* camera = state && state->camera ? state->camera : nullptr;
    const Vector3 p = *in;
    // The camera looks along negative z, so a point with z of 0 or more lies beside or behind it
    // and has no projection. Leaving here also keeps the division below from meeting 0.
    if (!camera || p.z >= 0) {
        *out = Vector3{0, 0, p.z};
        return;
    }
    // Projects onto the film at the focal length. With focal length, aperture and aspect 1 and 640
    // pixels across, the point (1, 0, -4) has scale 0.25 and lands at x = (0.25 + 0.5) * 640 =
    // 480.
    const float scale = camera->focal_length / -p.z;
    out->x = (p.x * scale / camera->aperture + 0.5f) * camera->x_resolution;
    // The aperture is the film's width and its height is aperture / aspect, so y is multiplied by
    // the aspect to fill the same -0.5 to 0.5.
    out->y = (p.y * scale * camera->aspect / camera->aperture + 0.5f) * camera->y_resolution;
    out->z = p.z;
}
#endif
