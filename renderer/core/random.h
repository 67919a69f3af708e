// Random numbers that depend only on the scene's seed and the pixel, so a render repeats exactly
// whatever the number of threads.
#pragma once

#include <cstdint>

namespace stand_in {

class Random {
  public:
    explicit Random(uint64_t seed = 1) : state_(seed) {}
    uint64_t next_bits();
    double uniform() { return (next_bits() >> 11) * (1.0 / 9007199254740992.0); } // [0, 1)
    void seed(uint64_t seed) { state_ = seed; }

  private:
    uint64_t state_;
};

// The generator of a pixel (and frame) for a seed.
uint64_t pixel_seed(unsigned seed, int frame, int x, int y);

// The calling thread's generator: the current pixel's while rendering, else a shared one.
Random& thread_random();
// Makes the calling thread use this generator until the guard ends.
class RandomScope {
  public:
    explicit RandomScope(Random& random);
    ~RandomScope();

  private:
    Random* previous_;
};
// Seeds the generator threads use outside pixels (inits, exits, output shaders): each thread's
// starts again from this seed, as at every frame's inits.
void seed_shared_random(unsigned seed);

// 48-bit linear congruential generator over a caller's state, as erand48 defines it.
double erand48_step(unsigned short state[3]);

} // namespace stand_in
