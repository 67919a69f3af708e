// Lattice gradient noise in one to four dimensions (lattice_noise.h).
#include "gradient_noise.h"
#include "lattice_noise.h"

float gradient_noise_1d(float x) {
    return lattice::noise<1>({x});
}

float gradient_noise_2d(float x, float y) {
    return lattice::noise<2>({x, y});
}

float gradient_noise_3d(float x, float y, float z) {
    return lattice::noise<3>({x, y, z});
}

float gradient_noise_4d(float x, float y, float z, float w) {
    return lattice::noise<4>({x, y, z, w});
}
