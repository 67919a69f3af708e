// The smallest older host module: one cheap renderer function, so that a forwarder's own cost
// is not hidden behind the host's work.
#include "renderer.h"

float mi_noise_3d(Vector3* point) {
    return point->x * 0.5f + point->y * 0.25f + point->z;
}
