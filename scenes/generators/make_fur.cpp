// Writes the demo scenes' fur files, in world space, the same numbers on every run:
//   make_fur sphere FILE   hairs over the sphere of radius 1 about the origin, their roots on its
//                          surface, 0.25 to 0.35 long in 4 segments, bending down under their
//                          weight
//   make_fur grass FILE    blades over the square -1.5..1.5 in x and z of the plane y = 0, 0.25 to
//                          0.45 tall in 3 segments, leaning and curving each its own way
// A fur file: a title line, "hairs N", then each hair's segment count and its points, the root
// first.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double pi = 3.141592653589793;

struct Point {
    double x, y, z;
};

using Hair = std::vector<Point>;

// Numbers in [0, 1) from a counter: the same on every machine.
class Draws {
  public:
    double next() {
        uint32_t h = ++counter_ * 0x9e3779b9u;
        h ^= h >> 16;
        h *= 0x85ebca6bu;
        h ^= h >> 13;
        h *= 0xc2b2ae35u;
        h ^= h >> 16;
        return (h >> 8) / double(1 << 24);
    }

  private:
    uint32_t counter_ = 0;
};

// Roots spread evenly over the unit sphere (a spiral of equal areas), each jittered a little
// along its normal's tangent plane and put back on the sphere.
std::vector<Hair> sphere_fur(int count) {
    Draws draw;
    std::vector<Hair> hairs;
    const double golden = pi * (3 - std::sqrt(5.0));
    for (int i = 0; i < count; ++i) {
        const double y = 1 - 2 * (i + 0.5) / count;
        const double ring = std::sqrt(1 - y * y);
        const double angle = golden * i + 0.3 * (draw.next() - 0.5);
        const Point n = {ring * std::cos(angle), y, ring * std::sin(angle)};
        const double length = 0.25 + 0.1 * draw.next();
        const double droop = 0.35 * length;
        Hair hair;
        for (int k = 0; k <= 4; ++k) {
            const double t = k / 4.0;
            hair.push_back({n.x * (1 + length * t), n.y * (1 + length * t) - droop * t * t,
                            n.z * (1 + length * t)});
        }
        hairs.push_back(hair);
    }
    return hairs;
}

std::vector<Hair> grass_patch(int count) {
    Draws draw;
    std::vector<Hair> blades;
    for (int i = 0; i < count; ++i) {
        const double x = -1.5 + 3 * draw.next(), z = -1.5 + 3 * draw.next();
        const double height = 0.25 + 0.2 * draw.next();
        const double lean_angle = 2 * pi * draw.next();
        const double lean = 0.15 + 0.25 * draw.next();
        Hair blade;
        for (int k = 0; k <= 3; ++k) {
            const double t = k / 3.0;
            const double out = lean * height * t * t;
            blade.push_back({x + out * std::cos(lean_angle), height * t * (1 - 0.3 * lean * t),
                             z + out * std::sin(lean_angle)});
        }
        blades.push_back(blade);
    }
    return blades;
}

bool write_fur(const char* path, const char* title, const std::vector<Hair>& hairs) {
    std::FILE* file = std::fopen(path, "w");
    if (!file) return false;
    std::fprintf(file, "%s\nhairs %zu\n", title, hairs.size());
    for (const Hair& hair : hairs) {
        std::fprintf(file, "%zu", hair.size() - 1);
        for (const Point& p : hair)
            std::fprintf(file, " %.4f %.4f %.4f", p.x, p.y, p.z);
        std::fputc('\n', file);
    }
    const bool written = !std::ferror(file);
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    const bool sphere = argc == 3 && std::strcmp(argv[1], "sphere") == 0;
    const bool grass = argc == 3 && std::strcmp(argv[1], "grass") == 0;
    if (!sphere && !grass) {
        std::fprintf(stderr, "usage: make_fur sphere|grass FILE\n");
        return 2;
    }
    const bool written = sphere ? write_fur(argv[2], "furry sphere", sphere_fur(3000))
                                : write_fur(argv[2], "grass patch", grass_patch(3000));
    if (!written) {
        std::fprintf(stderr, "make_fur: cannot write %s: %s\n", argv[2], std::strerror(errno));
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
