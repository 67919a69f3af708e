// A small photon map: photons stored during a photon pass, gathered for irradiance.
#pragma once

#include <mutex>
#include <unordered_map>
#include <vector>

#include "basic_types.h"

namespace stand_in {

struct Host;

class PhotonMap {
  public:
    explicit PhotonMap(float radius) : radius_(radius) {}
    void store(Vector3 point, Color energy, Vector3 direction);
    void finish(); // builds the look-up grid
    bool empty() const { return photons_.empty(); }
    // Irradiance at a point with a normal: energy arriving at the front per area.
    Color irradiance(Vector3 point, Vector3 normal) const;

  private:
    struct Photon {
        Vector3 point;
        Color energy;
        Vector3 direction;
    };
    long long cell_of(Vector3 p) const;
    float radius_;
    std::mutex lock_;
    std::vector<Photon> photons_;
    std::unordered_map<long long, std::vector<size_t>> grid_;
};

// Sends photons from the scene's point lights through the materials, on one thread.
void photon_pass(Host& host);

} // namespace stand_in
