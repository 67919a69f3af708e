#include "tracer.h"

#include "tiles.h"

#include <algorithm>
#include <array>
#include <embree3/rtcore.h>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

namespace stand_in {

// The first error the intersection library reports.
struct LibraryErrors {
    std::mutex lock;
    RTCError code = RTC_ERROR_NONE;
    std::string text;
};

struct Tracer::Device {
    LibraryErrors errors;
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;
    // The triangles, for the library and for the hit's own distance and weights.
    std::vector<std::vector<Vector3>> positions;
    std::vector<std::vector<std::array<unsigned, 3>>> triangles;

    Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    ~Device() {
        if (scene) rtcReleaseScene(scene);
        if (device) rtcReleaseDevice(device);
    }
};

namespace {

void keep_error(void* user, RTCError code, const char* text) {
    auto& errors = *static_cast<LibraryErrors*>(user);
    std::lock_guard<std::mutex> hold(errors.lock);
    if (errors.code != RTC_ERROR_NONE) return;
    errors.code = code;
    errors.text = text ? text : "";
}

// After each step of the build: the library's first error as one message. Out of memory is a
// std::bad_alloc, as anywhere else.
void check(LibraryErrors& errors, RTCDevice device, const char* step) {
    RTCError code = rtcGetDeviceError(device);
    std::string text;
    {
        std::lock_guard<std::mutex> hold(errors.lock);
        if (errors.code != RTC_ERROR_NONE) {
            code = errors.code;
            text = errors.text;
        }
    }
    if (code == RTC_ERROR_NONE) return;
    if (code == RTC_ERROR_OUT_OF_MEMORY) throw std::bad_alloc();
    throw std::runtime_error("the intersection library failed " + std::string(step) + " (error " +
                             std::to_string(static_cast<int>(code)) +
                             (text.empty() ? "" : ": " + text) + ")");
}

// Embree hands the filter a pointer to its own context only, so the exclusion travels behind it in
// the same object.
struct ExcludingContext {
    RTCIntersectContext context; // first, so Embree's pointer is ours
    Exclusion exclusion;
};

void reject_excluded(const RTCFilterFunctionNArguments* args) {
    const auto* context = reinterpret_cast<const ExcludingContext*>(args->context);
    for (unsigned i = 0; i < args->N; ++i) {
        if (args->valid[i] != -1) continue;
        const unsigned geometry = RTCHitN_geomID(args->hit, args->N, i);
        const unsigned primitive = RTCHitN_primID(args->hit, args->N, i);
        // Object -1 means no exclusion, so the sign is tested before the cast to unsigned.
        // Clearing the valid entry rejects this candidate alone, and traversal goes on to look for
        // others.
        if (context->exclusion.object >= 0 &&
            geometry == static_cast<unsigned>(context->exclusion.object) &&
            primitive == context->exclusion.primitive)
            args->valid[i] = 0;
    }
}

struct Exact {
    double x, y, z;
};
Exact operator-(Exact a, Exact b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Exact cross(Exact a, Exact b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(Exact a, Exact b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Exact exact(Vector3 v) {
    return {v.x, v.y, v.z};
}

// The distance and weights of a hit on triangle (p0, p1, p2), in double precision from the
// triangle itself: the intersection library's own figures depend on the instruction set it
// picks for the processor, so the same scene would shade differently from machine to machine.
// A triangle seen edge-on keeps the library's figures.
void exact_hit(Vector3 origin, Vector3 direction, Vector3 p0, Vector3 p1, Vector3 p2, Hit& hit) {
    const Exact d = exact(direction), e1 = exact(p1) - exact(p0), e2 = exact(p2) - exact(p0);
    const Exact p = cross(d, e2);
    const double determinant = dot(e1, p);
    if (determinant == 0) return;
    const Exact s = exact(origin) - exact(p0), q = cross(s, e1);
    hit.u = static_cast<float>(dot(s, p) / determinant);
    hit.v = static_cast<float>(dot(d, q) / determinant);
    hit.distance = static_cast<float>(dot(e2, q) / determinant);
}

// The displaced sphere's 65,000 triangles take 25 ms on one thread, 14 ms on two and 8 ms on
// four, for 3 ms and 18 ms more CPU time.
constexpr size_t triangles_per_build_thread = 16384;

} // namespace

Tracer::Tracer(const std::vector<Mesh>& meshes, RenderThreads* helpers)
    : device_(std::make_unique<Device>()) {
    build(*device_, meshes, helpers); // a failed build is released with the device record
}

void Tracer::build(Device& device, const std::vector<Mesh>& meshes, RenderThreads* helpers) {
    // A thread more for each triangles_per_build_thread: a thread that has joined the build
    // waits out its last steps busy, which costs a small tree more than the build itself.
    size_t triangles = 0;
    for (const Mesh& mesh : meshes)
        triangles += mesh.triangles.size();
    const int builders =
        helpers ? static_cast<int>(std::min<size_t>(1 + triangles / triangles_per_build_thread,
                                                    static_cast<size_t>(helpers->count())))
                : 1;
    // As many build threads as threads joining the build: the library then starts none.
    const std::string threads = std::to_string(builders);
    device.device = rtcNewDevice(("threads=" + threads + ",user_threads=" + threads).c_str());
    if (!device.device) {
        if (rtcGetDeviceError(nullptr) == RTC_ERROR_OUT_OF_MEMORY) throw std::bad_alloc();
        throw std::runtime_error("cannot start the intersection library");
    }
    rtcSetDeviceErrorFunction(device.device, keep_error, &device.errors);
    device.scene = rtcNewScene(device.device);
    check(device.errors, device.device, "making the scene");
    static_assert(sizeof(Vector3) == 3 * sizeof(float));
    static_assert(sizeof(std::array<unsigned, 3>) == 3 * sizeof(unsigned));
    device.positions.reserve(meshes.size());
    device.triangles.reserve(meshes.size());
    for (size_t id = 0; id < meshes.size(); ++id) {
        const Mesh& mesh = meshes[id];
        // The library reads the triangles from this copy; it may read past the last point's z,
        // so one point more stands at the end.
        std::vector<Vector3>& points = device.positions.emplace_back();
        points.reserve(mesh.positions.size() + 1);
        points = mesh.positions;
        points.push_back({});
        const std::vector<std::array<unsigned, 3>>& corners =
            device.triangles.emplace_back(mesh.triangles);
        RTCGeometry geometry = rtcNewGeometry(device.device, RTC_GEOMETRY_TYPE_TRIANGLE);
        rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                   points.data(), 0, sizeof(Vector3), mesh.positions.size());
        rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                   corners.data(), 0, sizeof(corners[0]), corners.size());
        rtcSetGeometryIntersectFilterFunction(geometry, reject_excluded);
        rtcCommitGeometry(geometry);
        rtcAttachGeometryByID(device.scene, geometry, static_cast<unsigned>(id));
        rtcReleaseGeometry(geometry);
        check(device.errors, device.device, "taking an object's triangles");
    }
    // The quicker build: the frames traced here are too small for a finer tree to pay.
    rtcSetSceneBuildQuality(device.scene, RTC_BUILD_QUALITY_LOW);
    // Joined even on one thread: a plain commit goes through the library's task scheduler, which
    // starts worker threads of its own once the device is released.
    if (builders > 1)
        helpers->run([&device](int) { rtcJoinCommitScene(device.scene); }, builders);
    else
        rtcJoinCommitScene(device.scene);
    check(device.errors, device.device, "building the scene's tree");
}

Tracer::~Tracer() = default;

Hit Tracer::intersect(Vector3 origin, Vector3 direction, float near, float far,
                      Exclusion exclusion) const {
    ExcludingContext context;
    rtcInitIntersectContext(&context.context);
    context.exclusion = exclusion;
    RTCRayHit query{};
    query.ray.org_x = origin.x;
    query.ray.org_y = origin.y;
    query.ray.org_z = origin.z;
    query.ray.dir_x = direction.x;
    query.ray.dir_y = direction.y;
    query.ray.dir_z = direction.z;
    query.ray.tnear = std::max(near, minimum_distance);
    query.ray.tfar = far;
    query.ray.mask = ~0u;
    query.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    query.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    if (!(query.ray.tfar > query.ray.tnear)) return {};
    rtcIntersect1(device_->scene, &context.context, &query);
    Hit hit;
    if (query.hit.geomID == RTC_INVALID_GEOMETRY_ID) return hit;
    hit.object = static_cast<int>(query.hit.geomID);
    hit.primitive = query.hit.primID;
    hit.distance = query.ray.tfar;
    hit.u = query.hit.u;
    hit.v = query.hit.v;
    const std::vector<Vector3>& points = device_->positions[query.hit.geomID];
    const std::array<unsigned, 3>& corners = device_->triangles[query.hit.geomID][query.hit.primID];
    exact_hit(origin, direction, points[corners[0]], points[corners[1]], points[corners[2]], hit);
    return hit;
}

} // namespace stand_in
