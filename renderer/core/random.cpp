/*
 * Produces repeatable random numbers and decides which generator a thread uses. The innermost
 * RandomScope wins; without one, a thread falls back on its own generator. Seeding touches no
 * other thread's generator: it raises a counter, and each thread restarts when it next asks and
 * sees the change.
 */
#include "random.h"

#include <atomic>

namespace stand_in {

uint64_t Random::next_bits() {
    // splitmix64
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

uint64_t pixel_seed(unsigned seed, int frame, int x, int y) {
    // Going through uint32_t keeps a negative value from spreading its sign over the other fields.
    // Coordinates below 2^20 do not overlap.
    Random mix(seed * 0x100000001b3ull ^
               (static_cast<uint64_t>(static_cast<uint32_t>(frame)) << 40) ^
               (static_cast<uint64_t>(static_cast<uint32_t>(y)) << 20) ^ static_cast<uint32_t>(x));
    mix.next_bits();
    return mix.next_bits();
}

namespace {
// Bumped by each seeding, so that every thread's generator outside pixels starts again.
std::atomic<unsigned> seeding{0};
std::atomic<unsigned> shared_seed{1};
thread_local Random* current = nullptr;
thread_local Random outside_pixels;
// Differs from the counter's initial 0, so a thread's first request seeds its generator.
thread_local unsigned outside_seeding = ~0u;
} // namespace

void seed_shared_random(unsigned seed) {
    // Stored before the counter rises, so that a thread seeing the new count cannot read the old
    // seed.
    shared_seed.store(seed);
    seeding.fetch_add(1);
}

Random& thread_random() {
    if (current) return *current;
    const unsigned now = seeding.load();
    if (outside_seeding != now) {
        // No thread number goes in, so every thread starts the same sequence.
        outside_pixels.seed(pixel_seed(shared_seed.load(), -1, -1, -1));
        outside_seeding = now;
    }
    return outside_pixels;
}

RandomScope::RandomScope(Random& random) : previous_(current) {
    current = &random;
}
RandomScope::~RandomScope() {
    current = previous_;
}

double erand48_step(unsigned short state[3]) {
    uint64_t x = (static_cast<uint64_t>(state[2]) << 32) | (static_cast<uint64_t>(state[1]) << 16) |
                 state[0];
    x = (x * 0x5deece66dull + 0xb) & 0xffffffffffffull;
    state[0] = static_cast<unsigned short>(x);
    state[1] = static_cast<unsigned short>(x >> 16);
    state[2] = static_cast<unsigned short>(x >> 32);
    // Divides by 2^48, giving [0, 1); 48 bits fit a double exactly.
    return static_cast<double>(x) / 281474976710656.0;
}

} // namespace stand_in
