// A tuft of curved hairs rooted in a disc on the plane y = 0, each rising and bending outward
// under its own weight, written as a strand file: the same arguments give the same bytes on every
// machine. Used by make_tuft and by the strand benchmarks.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tuft {

constexpr double pi = 3.141592653589793;
constexpr double root_disc_radius = 0.5;
constexpr double shortest_hair = 1.2, longest_hair = 1.8;

// A number in [0, 1) from a strand's index and a channel: the same on every machine.
inline double scatter(uint32_t strand, uint32_t channel) {
    uint32_t h = strand * 0x9e3779b9u ^ (channel + 1) * 0x85ebca6bu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return (h >> 8) / double(1u << 24);
}

// The whole file; false when it could not be written.
inline bool write_tuft(std::FILE* out, long strands, long segments) {
    std::fprintf(out, "tuft of %ld curved hairs\nstrands %ld\n", strands, strands);
    for (long i = 0; i < strands; ++i) {
        const uint32_t s = static_cast<uint32_t>(i);
        const double angle = 2 * pi * scatter(s, 0);
        const double from_centre = root_disc_radius * std::sqrt(scatter(s, 1));
        const double ox = std::cos(angle), oz = std::sin(angle);
        const double hair = shortest_hair + (longest_hair - shortest_hair) * scatter(s, 2);
        // Outer hairs lean further out and droop more.
        const double lean = 0.15 + 0.6 * from_centre / root_disc_radius + 0.1 * scatter(s, 3);
        const double droop = 0.4 + 0.4 * scatter(s, 4);
        std::fprintf(out, "%ld\n", segments);
        // The tangent turns from straight up by (lean + droop) x 1.2 radians at the tip.
        const double step = hair / segments;
        double x = ox * from_centre, y = 0, z = oz * from_centre;
        for (long k = 0;; ++k) {
            std::fprintf(out, "%.5f %.5f %.5f\n", x, y, z);
            if (k == segments) break;
            const double v = (k + 0.5) / segments;
            const double turn = (lean * v + droop * v * v) * 1.2;
            x += ox * std::sin(turn) * step;
            z += oz * std::sin(turn) * step;
            y += std::cos(turn) * step;
        }
    }
    return !std::ferror(out);
}

} // namespace tuft
