// A hit's distance and weights are those of the triangle itself, in double precision, whatever
// instruction set the intersection library picks on this processor: checked against Cramer's rule
// on rays spread over a slanted triangle. A large tree is built on the render threads.
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "tiles.h"
#include "tracer.h"

using namespace stand_in;

namespace {

double determinant(const double (&a)[3], const double (&b)[3], const double (&c)[3]) {
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - b[0] * (a[1] * c[2] - a[2] * c[1]) +
           c[0] * (a[1] * b[2] - a[2] * b[1]);
}

} // namespace

TEST(Tracer, HitFiguresComeFromTheTriangleInDoublePrecision) {
    const Vector3 p0{0.1f, 0.2f, -3.0f}, p1{1.3f, 0.1f, -2.7f}, p2{0.2f, 1.1f, -3.4f};
    Mesh mesh;
    mesh.positions = {p0, p1, p2};
    mesh.triangles = {{0, 1, 2}};
    const Tracer tracer({mesh});
    std::mt19937 random(7);
    std::uniform_real_distribution<float> weight(0.05f, 0.45f);
    const Vector3 origin{0.05f, -0.1f, 0.3f};
    for (int i = 0; i < 200; ++i) {
        const float a = weight(random), b = weight(random);
        const Vector3 target{p0.x + a * (p1.x - p0.x) + b * (p2.x - p0.x),
                             p0.y + a * (p1.y - p0.y) + b * (p2.y - p0.y),
                             p0.z + a * (p1.z - p0.z) + b * (p2.z - p0.z)};
        Vector3 d{target.x - origin.x, target.y - origin.y, target.z - origin.z};
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        d = {d.x / length, d.y / length, d.z / length};
        const Hit hit = tracer.intersect(origin, d, 0, 100);
        ASSERT_EQ(hit.object, 0);
        // origin + t d = p0 + u (p1 - p0) + v (p2 - p0), solved for t, u, v.
        const double e1[3] = {double(p1.x) - p0.x, double(p1.y) - p0.y, double(p1.z) - p0.z};
        const double e2[3] = {double(p2.x) - p0.x, double(p2.y) - p0.y, double(p2.z) - p0.z};
        const double minus_d[3] = {-double(d.x), -double(d.y), -double(d.z)};
        const double s[3] = {double(origin.x) - p0.x, double(origin.y) - p0.y,
                             double(origin.z) - p0.z};
        const double whole = determinant(minus_d, e1, e2);
        EXPECT_EQ(hit.distance, static_cast<float>(determinant(s, e1, e2) / whole)) << i;
        EXPECT_EQ(hit.u, static_cast<float>(determinant(minus_d, s, e2) / whole)) << i;
        EXPECT_EQ(hit.v, static_cast<float>(determinant(minus_d, e1, s) / whole)) << i;
    }
}

namespace {

int threads_in_process() {
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// A rippled grid of 2 x 240 x 160 triangles, over [0, 1] x [0, 1] at z about -2.
Mesh rippled_grid() {
    const int columns = 240, rows = 160;
    Mesh mesh;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i) {
            const float x = float(i) / columns, y = float(j) / rows;
            mesh.positions.push_back({x, y, -2.0f + 0.05f * std::sin(40 * x) * std::cos(30 * y)});
        }
    for (unsigned j = 0; j < rows; ++j)
        for (unsigned i = 0; i < columns; ++i) {
            const unsigned a = j * (columns + 1) + i, b = a + 1, c = a + columns + 1, d = c + 1;
            mesh.triangles.push_back({a, b, d});
            mesh.triangles.push_back({a, d, c});
        }
    return mesh;
}

} // namespace

// A large tree is built by the render threads together, and the tree answers as one built on a
// single thread. The intersection library starts no thread of its own at any step, building,
// tracing or releasing a tree on either path.
TEST(Tracer, RenderThreadsBuildALargeTreeWithoutThreadsOfTheLibrary) {
    const std::vector<Mesh> meshes{rippled_grid()};
    ASSERT_GT(meshes[0].triangles.size(), 4 * 16384u); // five build threads
    RenderThreads helpers(6);
    const int before = threads_in_process();
    {
        const Tracer alone(meshes), together(meshes, &helpers);
        std::mt19937 random(11);
        std::uniform_real_distribution<float> place(0.3f, 0.7f), tilt(-0.1f, 0.1f);
        for (int i = 0; i < 2000; ++i) {
            const Vector3 origin{place(random), place(random), 0.5f};
            Vector3 d{tilt(random), tilt(random), -1.0f};
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            d = {d.x / length, d.y / length, d.z / length};
            const Hit a = alone.intersect(origin, d, 0, 100),
                      b = together.intersect(origin, d, 0, 100);
            ASSERT_NE(a.object, -1) << i;
            EXPECT_TRUE(a.object == b.object && a.primitive == b.primitive &&
                        a.distance == b.distance && a.u == b.u && a.v == b.v)
                << i;
        }
    }
    EXPECT_EQ(threads_in_process(), before);
}
