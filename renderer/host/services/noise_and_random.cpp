// Noise, splines, random numbers and samples.
#include <algorithm>
#include <cstdint>

#include "host.h"
#include "renderer_noise.h"
#include "random.h"
#include "recording.h"
#include "renderer.h"

namespace stand_in {
namespace {

// Gives shaders noise values between 0 and 1, noise derivatives, spline interpolation, sample
// points and random numbers. The noise services share two mappings of gradient_noise, a plain one
// and a wider one, and fill unused dimensions with fixed offsets. Derivatives are differences of
// these same mapped functions, so they describe the values a shader receives. Sampling is driven
// by the caller: it repeats the call with the same counter until the answer is 0. Samples and most
// random services draw from thread_random(), so a reseed also affects later samples drawn from
// that generator.
[[maybe_unused]] double noise_in_unit(double x, double y, double z) {
    return std::clamp(0.5 + 0.5 * gradient_noise(x, y, z), 0.0, 1.0);
}
// Noise 0.6 becomes 0.5 + 0.54 = 1.04 and is clamped to 1, where noise_in_unit gives 0.8.
[[maybe_unused]] double unoise_in_unit(double x, double y, double z) {
    // Spread wider, so values reach the whole range more evenly.
    return std::clamp(0.5 + 0.9 * gradient_noise(x, y, z), 0.0, 1.0);
}
// Width of the forward differences below: values 0.500 at x and 0.502 at x + step give a slope of
// 2.
constexpr double step = 1e-3;
// Offsets keep the lower-dimensional noises off the lattice planes where gradient noise is 0.
constexpr double off_y = 0.3141, off_z = 0.7183;

} // namespace
} // namespace stand_in

using namespace stand_in;

#if SHADER_INTERFACE_NEWER
// ---- noise ----

double mi_noise_1d(double x) {
    return noise_in_unit(x, off_y, off_z);
}
double mi_noise_2d(double x, double y) {
    return noise_in_unit(x, y, off_z);
}
double mi_noise_3d(Vector3* p) {
    return noise_in_unit(p->x, p->y, p->z);
}
double mi_unoise_1d(double x) {
    return unoise_in_unit(x, off_y, off_z);
}
double mi_unoise_2d(double x, double y) {
    return unoise_in_unit(x, y, off_z);
}
double mi_unoise_3d(Vector3* p) {
    return unoise_in_unit(p->x, p->y, p->z);
}

// The value is computed once and reused in every difference, so a full 3D gradient costs four
// noise evaluations. A null gradient pointer skips its extra evaluations. The differences include
// the clamp: where both points are clamped to the same end, the slope is 0.
#define NOISE_GRADIENTS(prefix, f)                                                                 \
    double prefix##_1d_grad(double x, float* gx) {                                                 \
        const double v = f(x, off_y, off_z);                                                       \
        if (gx) *gx = static_cast<float>((f(x + step, off_y, off_z) - v) / step);                  \
        return v;                                                                                  \
    }                                                                                              \
    double prefix##_2d_grad(double x, double y, float* gx, float* gy) {                            \
        const double v = f(x, y, off_z);                                                           \
        if (gx) *gx = static_cast<float>((f(x + step, y, off_z) - v) / step);                      \
        if (gy) *gy = static_cast<float>((f(x, y + step, off_z) - v) / step);                      \
        return v;                                                                                  \
    }                                                                                              \
    double prefix##_3d_grad(Vector3* p, Vector3* g) {                                              \
        const double v = f(p->x, p->y, p->z);                                                      \
        if (g)                                                                                     \
            *g = {static_cast<float>((f(p->x + step, p->y, p->z) - v) / step),                     \
                  static_cast<float>((f(p->x, p->y + step, p->z) - v) / step),                     \
                  static_cast<float>((f(p->x, p->y, p->z + step) - v) / step)};                    \
        return v;                                                                                  \
    }
NOISE_GRADIENTS(mi_noise, noise_in_unit)
NOISE_GRADIENTS(mi_unoise, unoise_in_unit)

#endif

Real mi_spline(Real t, int n, float* values) {
    // Neither n nor values is checked here; both go to catmull_rom as given.
    return static_cast<Real>(catmull_rom(t, n, values));
}

// ---- samples, both generations (the newer for its base lens) ----

int mi_sample(double* result, int* counter, RenderState* state, int dimension, int* count) {
    // A null count asks for a single sample, and the record shows that 1.
    record_call("mi_sample", state, dimension, count ? *count : 1);
    const int wanted = count ? *count : 1;
    // Returning 0 ends the caller's loop and leaves result untouched. It also keeps a count of 0
    // from reaching the division below when the counter starts at 0.
    if (!counter || *counter >= wanted) return 0;
    // Stratified in the first dimension, random in the others.
    Random& random = thread_random();
    // The counter picks the stratum: with 4 samples, counter 1 and a random 0.5, the first value
    // is (1 + 0.5) / 4 = 0.375, inside the second quarter.
    for (int d = 0; d < dimension; ++d)
        result[d] = d == 0 ? (*counter + random.uniform()) / wanted : random.uniform();
    ++*counter;
    return 1;
}

#if SHADER_INTERFACE_NEWER

// ---- random numbers ----

double mi_drand48() {
    return thread_random().uniform();
}
// The sequence lives in the caller's array, apart from thread_random(); a null array gives 0.
double mi_erand48(unsigned short* state) {
    return state ? erand48_step(state) : 0.0;
}
void mi_srand48(long seed) {
    // A negative seed wraps to a large unsigned one, so -1 becomes 2^64 - 1.
    thread_random().seed(static_cast<uint64_t>(seed));
}

#else
// ---- random numbers ----

float mi_random() {
    return static_cast<float>(thread_random().uniform());
}
float mi_par_random(RenderState*) {
    return static_cast<float>(thread_random().uniform());
}
float mi_erandom(unsigned short* state) {
    return state ? static_cast<float>(erand48_step(state)) : 0.0f;
}
void mi_srandom(int seed) {
    thread_random().seed(static_cast<uint64_t>(seed));
}

#endif
