// The face tables are computed from the construction rather than written out. The cut fraction
// and the radius are the ones the panel tables were made with: cutting at 0.33328 of each edge
// (not 1/3) and placing every cut point 0.846048 from the centre reproduces them to 1e-6, where
// exact thirds miss by up to 5e-5.
#include "ball_faces.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr double cut_fraction = 0.33328;
constexpr double cut_radius = 0.846048;
constexpr double degrees = 3.141592653589793 / 180;

struct Point {
    double x, y, z;
};

Point operator+(Point a, Point b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Point operator-(Point a, Point b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Point operator*(Point a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
double dot(Point a, Point b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Point cross(Point a, Point b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Point unit(Point a) {
    return a * (1 / std::sqrt(dot(a, a)));
}

// The ball's mapping of longitude and latitude (degrees) to a direction.
Point direction(double latitude, double longitude) {
    const double phi = latitude * degrees, theta = longitude * degrees;
    return {std::cos(phi) * std::cos(theta), std::sin(phi), -std::cos(phi) * std::sin(theta)};
}

// Poles, then the northern ring at 54 + 72k degrees and the southern one at 18 + 72k, both at
// latitude arctan(1/2).
std::array<Point, 12> icosahedron() {
    const double ring = std::atan(0.5) / degrees;
    std::array<Point, 12> v{};
    v[0] = {0, 1, 0};
    v[1] = {0, -1, 0};
    for (int k = 0; k < 5; ++k) {
        v[2 + k] = direction(ring, 54 + 72 * k);
        v[7 + k] = direction(-ring, 18 + 72 * k);
    }
    return v;
}

// Neighbours are the nearest vertices: cos of the edge's angle is 1/sqrt 5.
bool neighbours(Point a, Point b) {
    return std::fabs(dot(a, b) - 1 / std::sqrt(5.0)) < 1e-9;
}

// The cut point near `from` on the edge toward `to`, on the ball of the tables.
Point cut(Point from, Point to) {
    return unit(from + (to - from) * cut_fraction) * cut_radius;
}

// The tables hold six significant digits.
float six_digits(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return std::strtof(text, nullptr);
}

// Sorts the corners counter-clockwise around the face's centre seen from outside, then turns the
// list to begin at the corner that leads in the tables: the greatest z for a pentagon, the
// greatest x for a hexagon.
template <size_t N> void store_face(std::vector<Point> corners, Point centre, bool lead_by_z,
                                    Vector3 (&face)[N]) {
    const Point east = unit(corners[0] - centre * dot(corners[0], centre));
    const Point north = cross(centre, east);
    auto angle = [&](Point p) { return std::atan2(dot(p, north), dot(p, east)); };
    std::sort(corners.begin(), corners.end(),
              [&](Point a, Point b) { return angle(a) < angle(b); });
    auto lead = [&](Point p) { return lead_by_z ? p.z : p.x; };
    size_t first = 0;
    for (size_t i = 1; i < N; ++i)
        if (lead(corners[i]) > lead(corners[first]) + 1e-9) first = i;
    for (size_t i = 0; i < N; ++i) {
        const Point p = corners[(first + i) % N];
        face[i] = Vector3{six_digits(p.x), six_digits(p.y), six_digits(p.z)};
    }
}

// The face whose centre lies nearest the direction at (latitude, longitude).
template <class Centres> size_t nearest(const Centres& centres, double latitude, double longitude) {
    const Point d = direction(latitude, longitude);
    size_t best = 0;
    for (size_t i = 1; i < centres.size(); ++i)
        if (dot(unit(centres[i]), d) > dot(unit(centres[best]), d)) best = i;
    return best;
}

// The tables' order of faces, by the (latitude, longitude) of each centre.
constexpr double pentagon_order[pentagon_count][2] = {
    {26.57, 54},  {-26.57, 234}, {26.57, 126},  {-26.57, 306}, {-26.57, 90}, {26.57, 198},
    {26.57, 270}, {-26.57, 18},  {-90, 0},      {-26.57, 162}, {26.57, 342}, {90, 0}};
constexpr double hexagon_order[hexagon_count][2] = {
    {10.81, 306},  {10.81, 234},  {-10.81, 54},  {-52.62, 126}, {-10.81, 126},
    {52.62, 306},  {52.62, 234},  {10.81, 162},  {-52.62, 54},  {-10.81, 198},
    {-52.62, 198}, {52.62, 162},  {-10.81, 342}, {-52.62, 342}, {10.81, 18},
    {52.62, 18},   {52.62, 90},   {-52.62, 270}, {10.81, 90},   {-10.81, 270}};

BallFaces build_faces() {
    const std::array<Point, 12> v = icosahedron();
    BallFaces faces{};

    // A pentagon round every vertex: the cuts near it on its five edges.
    std::vector<Point> vertex_centres(v.begin(), v.end());
    for (int k = 0; k < pentagon_count; ++k) {
        const size_t a = nearest(vertex_centres, pentagon_order[k][0], pentagon_order[k][1]);
        std::vector<Point> corners;
        for (size_t b = 0; b < v.size(); ++b)
            if (b != a && neighbours(v[a], v[b])) corners.push_back(cut(v[a], v[b]));
        store_face(corners, v[a], true, faces.pentagons[k]);
    }

    // A hexagon in every triangle: the two cuts on each of its three edges.
    std::vector<std::array<size_t, 3>> triangles;
    std::vector<Point> triangle_centres;
    for (size_t a = 0; a < v.size(); ++a)
        for (size_t b = a + 1; b < v.size(); ++b)
            for (size_t c = b + 1; c < v.size(); ++c)
                if (neighbours(v[a], v[b]) && neighbours(v[b], v[c]) && neighbours(v[a], v[c])) {
                    triangles.push_back({a, b, c});
                    triangle_centres.push_back(unit(v[a] + v[b] + v[c]));
                }
    for (int k = 0; k < hexagon_count; ++k) {
        const size_t t = nearest(triangle_centres, hexagon_order[k][0], hexagon_order[k][1]);
        std::vector<Point> corners;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (i != j) corners.push_back(cut(v[triangles[t][i]], v[triangles[t][j]]));
        store_face(corners, triangle_centres[t], false, faces.hexagons[k]);
    }
    return faces;
}

} // namespace

const BallFaces& ball_faces() {
    static const BallFaces faces = build_faces();
    return faces;
}

double face_edge_sine(const Vector3* face, int count, const Vector3& n) {
    double best = 100000;
    for (int i = 0; i < count; ++i) {
        const Vector3 a = face[i], b = face[(i + 1) % count];
        const Point from{a.x, a.y, a.z}, edge{b.x - a.x, b.y - a.y, b.z - a.z};
        Point m = cross(from, edge);
        const double length = std::sqrt(dot(m, m));
        if (length != 0) m = m * (1 / length);
        const Point p{n.x, n.y, n.z};
        if (dot(m, p - from) < 0) return -1;
        best = std::min(best, dot(m, p));
    }
    return best;
}
