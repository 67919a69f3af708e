// The geometry of KX_SportBalls' four patterns, apart from the texture look-ups: where the seams
// run, which dimple covers a point, and which panel holds it. Longitude theta and latitude phi
// are radians; the ball point of (theta, phi) is R (cos phi cos theta, sin phi, -cos phi sin theta).
#pragma once

#include <cstdint>
#include <optional>

#include "basic_types.h"

// What every instance init of KX_SportBalls writes and every pattern reads.
struct SportBallsShared {
    int stitches;         // the dimple count, rounded toward zero to a multiple of 4
    int quarter_stitches; // stitches / 4
    float half_stitches;  // stitches / 2
    float ball_radius;    // object-space length of the instance-init point
};

// The declared cap of stitch_count: the dimple search costs one distance per dimple of a ring, so
// a count the declarations would refuse is cut to it wherever it comes from.
constexpr int max_stitch_count = 1024;

SportBallsShared sport_balls_shared(int stitch_count, float ball_radius);

Vector3 ball_direction(float theta, float phi);

// A seam curve's slope at curve parameter t for the point (theta, phi).
typedef float (*SeamSlope)(float t, float theta, float phi);

// The root of the slope between a and b, where the slope changes sign, by halving.
float bisect_sign_change(float a, float b, float theta, float phi, SeamSlope slope);

// The tennis ball's seam: semicircles of radius pi/4 in the (longitude, latitude) plane that touch
// the equator at every multiple of pi/2.
float wave_seam_latitude(float t);
float wave_seam_slope(float t, float theta, float phi);
// The plane distance from (theta, phi) to the wave seam, -1 when the scan found no nearest point.
float wave_seam_distance(float theta, float phi);

// The basketball's cap seams: half-ellipses from latitude +-1.22 toward the poles.
float cap_seam_latitude(float t);
float cap_seam_slope(float t, float theta, float phi);
struct CurvePoint {
    float t, latitude;
};
// The point of the cap seam nearest (theta, phi) in the plane; none when the scan found none.
std::optional<CurvePoint> cap_seam_search(float theta, float phi);

// The distance (object units) from the point to the nearest meridian or cap seam within the seam
// half-width R * seam_width; none when the point lies on no seam.
std::optional<float> grid_seam_distance(float theta, float phi, const SportBallsShared& ball,
                                        float seam_width);

// The dimples in ring i (-quarter_stitches to quarter_stitches), at latitude i pi / half_stitches.
int64_t dimples_in_ring(int ring, const SportBallsShared& ball);
// The alpha of the dimple that covers the point; none when no dimple does.
std::optional<float> dimple_alpha(float theta, float phi, const SportBallsShared& ball);

// The panel that holds the direction and the arc from the point to its nearest edge.
struct Panel {
    enum Kind { pentagon, hexagon, none } kind;
    double edge_distance;
};
Panel panel_at(const Vector3& n, float ball_radius);
