// Ray intersection against the scene's triangle meshes, through Embree.
#pragma once

#include <memory>
#include <vector>

#include "mesh.h"

namespace stand_in {

class RenderThreads;

struct Hit {
    int object = -1; // index of the mesh; -1: no hit
    unsigned primitive = 0;
    float distance = 0; // along the unit direction
    float u = 0, v = 0; // barycentric weights of the triangle's second and third vertices
};

// A triangle excluded from one trace (the one the ray leaves).
struct Exclusion {
    int object = -1;
    unsigned primitive = 0;
};

class Tracer {
  public:
    // Meshes already in the space rays are traced in, sorted into a tree on the calling thread,
    // joined by the render threads when given (the caller then runs nothing else on them until
    // this returns): the intersection library starts no threads of its own, since one it cannot
    // start (short of memory) ends the process from that thread. Its errors are thrown
    // (std::bad_alloc when out of memory).
    explicit Tracer(const std::vector<Mesh>& meshes, RenderThreads* helpers = nullptr);
    ~Tracer();
    Tracer(const Tracer&) = delete;
    Tracer& operator=(const Tracer&) = delete;

    // The nearest hit in (near, far) along a unit direction; thread-safe.
    Hit intersect(Vector3 origin, Vector3 direction, float near, float far,
                  Exclusion exclusion = {}) const;

  private:
    struct Device;
    static void build(Device& device, const std::vector<Mesh>& meshes, RenderThreads* helpers);
    std::unique_ptr<Device> device_;
};

// The shortest distance any trace accepts, so a ray never finds the surface it leaves.
constexpr float minimum_distance = 1e-4f;

} // namespace stand_in
