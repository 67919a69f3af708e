#include "ball_patterns.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ball_faces.h"

namespace {

constexpr double pi = 3.141592653589793;
constexpr double two_pi = 6.28318530718; // the curves' period, as the patterns round it
constexpr double quarter_pi = pi / 4;

// (pi/4)^2 as the curves' latitude takes it (a float) and as their slopes do (a double).
constexpr double wave_radius_squared = double(0.61685026f);
constexpr double wave_radius_squared_exact = 0.6168502750680849;
// The cap ellipse: latitude offset sqrt(A - A (t - c)^2 / B).
constexpr double cap_a = double(0.03472615f), cap_b = double(0.61685026f);
constexpr double cap_base_latitude = 1.22;

// The distance scans: the best distance before any is found, and slopes too flat to have a sign.
constexpr double no_distance_yet = 100000;
constexpr float flat_slope = 0.00001f;

double square(double x) {
    return x * x;
}

// Each quarter turn of a curve: the side of the equator it lies on and its middle.
struct Quarter {
    double sign, centre;
};

double reduced(float t) {
    return t > two_pi ? std::fmod(double(t), two_pi) : double(t);
}

Quarter quarter_of(double t) {
    if (t < 0) return {-1, -quarter_pi};
    if (t < pi / 2) return {1, quarter_pi};
    if (t < pi) return {-1, 3 * quarter_pi};
    if (t < 3 * pi / 2) return {1, 5 * quarter_pi};
    return {-1, 7 * quarter_pi};
}

// Rounding can put a point a hair past the end of its quarter: it lies on the equator (or the
// cap's base) then, not at a square root of a negative number.
double root_of(double x) {
    return std::sqrt(std::max(x, 0.0));
}

Vector3 ball_point(float radius, float theta, float phi) {
    const Vector3 n = ball_direction(theta, phi);
    return Vector3{radius * n.x, radius * n.y, radius * n.z};
}

double distance(const Vector3& a, const Vector3& b) {
    return std::sqrt(square(a.x - b.x) + square(a.y - b.y) + square(a.z - b.z));
}

// Walks the samples of a curve parameter and bisects wherever the slope changes sign against the
// last reference sample; `root` gets each root found. False when no sign change was seen.
template <class Sample, class Root>
bool scan_sign_changes(int count, Sample sample, float theta, float phi, SeamSlope slope,
                       Root root) {
    bool have_reference = false, reference_rising = false, changed = false;
    float reference = 0;
    for (int i = 0; i < count; ++i) {
        const float t = sample(i);
        const float g = slope(t, theta, phi);
        if (std::fabs(g) <= flat_slope) continue;
        const bool rising = g > 0;
        if (!have_reference) {
            have_reference = true, reference = t, reference_rising = rising;
        } else if (rising != reference_rising) {
            root(bisect_sign_change(reference, t, theta, phi, slope));
            changed = true, reference = t, reference_rising = rising;
        }
    }
    return changed;
}

} // namespace

SportBallsShared sport_balls_shared(int stitch_count, float ball_radius) {
    const int capped = std::min(stitch_count, max_stitch_count);
    const int stitches = capped - capped % 4;
    return {stitches, stitches / 4, float(stitches) / 2, ball_radius};
}

Vector3 ball_direction(float theta, float phi) {
    const double c = std::cos(phi);
    return Vector3{float(c * std::cos(theta)), float(std::sin(phi)), float(-c * std::sin(theta))};
}

float bisect_sign_change(float a, float b, float theta, float phi, SeamSlope slope) {
    float x, r;
    if (slope(a, theta, phi) >= 0)
        x = b, r = a - b;
    else
        x = a, r = b - a;
    for (int step = 0; step < 59; ++step) {
        r = r / 2;
        const float u = x + r;
        const float g = slope(u, theta, phi);
        if (!(g >= 0)) x = u; // below 0, or not a number
        if (std::fabs(r) < 0.00001f || g == 0) break;
    }
    return x;
}

float wave_seam_latitude(float t) {
    const double r = reduced(t);
    const Quarter q = quarter_of(r);
    return float(q.sign * root_of(wave_radius_squared - square(r - q.centre)));
}

float wave_seam_slope(float t, float theta, float phi) {
    const double r = reduced(t);
    const Quarter q = quarter_of(r);
    const double y = wave_seam_latitude(t);
    const double dy = -q.sign * (r - q.centre) / std::sqrt(wave_radius_squared_exact - square(r - q.centre));
    double d = 2 * std::sqrt(square(y - phi) + square(double(t) - theta));
    if (std::fabs(d) < 0.001) d = d > 0 ? 0.0001 : -0.0001;
    return float(((double(t) - theta) * 2 + 2 * (y - phi) * dy) / d);
}

float wave_seam_distance(float theta, float phi) {
    double best = no_distance_yet;
    // From -1.47 to 10.97: points near longitude 0 and 2 pi see the curve across the wrap.
    auto sample = [](int i) { return float(i) * 0.12566371f - 1.4707963f; };
    const bool found = scan_sign_changes(100, sample, theta, phi, wave_seam_slope, [&](float t) {
        best = std::min(best, std::sqrt(square(double(t) - theta) +
                                        square(double(wave_seam_latitude(t)) - phi)));
    });
    return found ? float(best) : -1.0f;
}

float cap_seam_latitude(float t) {
    const double r = reduced(t);
    const Quarter q = quarter_of(r);
    return float(q.sign * cap_base_latitude +
                 q.sign * root_of(cap_a - cap_a * square(r - q.centre) / cap_b));
}

float cap_seam_slope(float t, float theta, float phi) {
    const double r = reduced(t);
    const Quarter q = quarter_of(r);
    const double k = cap_a / cap_b;
    const double dy = q.sign * (-k * (r - q.centre)) / std::sqrt(cap_a - k * square(r - q.centre));
    return float(2 * (double(t) - theta) + 2 * (double(cap_seam_latitude(t)) - phi) * dy);
}

std::optional<CurvePoint> cap_seam_search(float theta, float phi) {
    double best = no_distance_yet;
    std::optional<CurvePoint> nearest;
    // 51 samples: the last repeats the first.
    auto sample = [](int i) { return float(i % 50) * 0.25132743f - 1.3607963f; };
    scan_sign_changes(51, sample, theta, phi, cap_seam_slope, [&](float t) {
        const float latitude = cap_seam_latitude(t);
        const double d = std::sqrt(square(double(t) - theta) + square(double(latitude) - phi));
        if (d < best) best = d, nearest = CurvePoint{t, latitude};
    });
    return nearest;
}

std::optional<float> grid_seam_distance(float theta, float phi, const SportBallsShared& ball,
                                        float seam_width) {
    const float radius = ball.ball_radius;
    if (!(radius > 0)) return std::nullopt; // no ball measured: no seam
    const double half_width = double(radius) * seam_width;
    // The longitude tolerance W / (R cos phi) grows without bound toward the poles; from pi/4 on
    // it takes in every longitude already, so it stops there and stays finite at the poles.
    const double c = std::max(0.0, radius * std::cos(double(phi)));
    const double tolerance = c * quarter_pi <= half_width ? quarter_pi : half_width / c;
    const double q = std::fmod(double(theta), pi / 2);
    const bool below_caps = std::fabs(phi) <= cap_base_latitude;

    std::optional<double> seam;
    bool diagonal = false;
    if (std::fabs(q - quarter_pi) <= tolerance)
        seam = std::fabs(q - quarter_pi) * c, diagonal = true;
    else if (below_caps && std::fabs(q) <= tolerance)
        seam = std::fabs(q) * c;
    else if (below_caps && std::fabs(pi / 2 - q) <= tolerance)
        seam = std::fabs(pi / 2 - q) * c;

    if ((!seam || diagonal) && std::fabs(phi) >= cap_base_latitude) {
        if (const std::optional<CurvePoint> nearest = cap_seam_search(theta, phi)) {
            // The chord distance to curve points around the plane's nearest, 0.002 apart.
            const Vector3 p = ball_point(radius, theta, phi);
            std::optional<double> cap;
            for (int k = 0; k < 100; ++k) {
                const float side = k % 2 == 1 ? 1.0f : -1.0f;
                const float t = nearest->t + side * float(k / 2) * 0.002f;
                const double e = distance(ball_point(radius, t, cap_seam_latitude(t)), p);
                if (e < half_width && (!cap || e < *cap)) cap = e;
            }
            if (cap && (!seam || *cap < *seam)) seam = cap;
        }
    }
    if (!seam) return std::nullopt;
    return float(*seam);
}

namespace {
float dimple_angle(int stitches) {
    return float(two_pi / (3.0 * stitches));
}
} // namespace

int64_t dimples_in_ring(int ring, const SportBallsShared& ball) {
    if (std::abs(ring) == ball.quarter_stitches) return 1;
    // Mathematically N cos(phi_i); the rounded alpha0 can put the equator ring at N - 1.
    const float radius = ball.ball_radius;
    const float around = float(radius * two_pi * std::cos(std::abs(ring) * pi / ball.half_stitches));
    const float q = float(around / (double(dimple_angle(ball.stitches)) * radius * 3));
    return int64_t(q);
}

std::optional<float> dimple_alpha(float theta, float phi, const SportBallsShared& ball) {
    const float radius = ball.ball_radius;
    // No dimple count or no ball: no dimple (the rings would divide by zero).
    if (ball.stitches <= 0 || !(radius > 0)) return std::nullopt;
    const float alpha0 = dimple_angle(ball.stitches);
    const double r = 2 * radius * std::sin(alpha0 / 2.0);
    const double r2 = r * r;
    const Vector3 p = ball_point(radius, theta, phi);
    for (int i = -ball.quarter_stitches; i <= ball.quarter_stitches; ++i) {
        const float latitude = float(i * pi / ball.half_stitches);
        if (square(radius * std::sin(double(latitude)) - p.y) > r2) continue;
        const int64_t count = dimples_in_ring(i, ball);
        for (int64_t j = 0; j < count; ++j) {
            const float longitude = float(j * two_pi / count + 1.5 * alpha0);
            const double e = distance(ball_point(radius, longitude, latitude), p);
            if (e < r) return float(1 - e * e / r2);
        }
    }
    return std::nullopt;
}

Panel panel_at(const Vector3& n, float ball_radius) {
    const BallFaces& faces = ball_faces();
    for (const auto& face : faces.pentagons) {
        const double s = face_edge_sine(face, 5, n);
        if (s >= 0) return {Panel::pentagon, ball_radius * std::asin(std::min(s, 1.0))};
    }
    for (const auto& face : faces.hexagons) {
        const double s = face_edge_sine(face, 6, n);
        if (s >= 0) return {Panel::hexagon, ball_radius * std::asin(std::min(s, 1.0))};
    }
    return {Panel::none, 0};
}
