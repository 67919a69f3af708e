// The sports balls' geometry: the football's face tables against the printed rows, the seams,
// dimples and panels at points worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "ball_faces.h"
#include "ball_patterns.h"

namespace {

constexpr double pi = 3.141592653589793;

Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(const Vector3& a, const Vector3& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

void expect_face(const Vector3* face, const std::vector<Vector3>& printed, const char* what) {
    for (size_t i = 0; i < printed.size(); ++i) {
        EXPECT_NEAR(face[i].x, printed[i].x, 2e-6) << what << " vertex " << i;
        EXPECT_NEAR(face[i].y, printed[i].y, 2e-6) << what << " vertex " << i;
        EXPECT_NEAR(face[i].z, printed[i].z, 2e-6) << what << " vertex " << i;
    }
}

TEST(BallFaces, ReproduceThePrintedRows) {
    const BallFaces& faces = ball_faces();
    expect_face(faces.pentagons[0],
                {{0.617611f, 0.435639f, -0.380225f}, {0.617611f, 0.14526f, -0.559689f},
                 {0.341444f, 0.14526f, -0.760337f}, {0.170763f, 0.435639f, -0.704879f},
                 {0.341444f, 0.615104f, -0.469957f}},
                "pentagon 0");
    expect_face(faces.pentagons[11],
                {{0, 0.794654f, 0.29038f}, {0.276167f, 0.794654f, 0.089732f},
                 {0.170681f, 0.794655f, -0.234922f}, {-0.170681f, 0.794655f, -0.234922f},
                 {-0.276167f, 0.794654f, 0.089732f}},
                "pentagon 11");
    expect_face(faces.hexagons[0],
                {{0.723148f, 0.14526f, 0.41443f}, {0.552468f, 0.435639f, 0.469887f},
                 {0.276167f, 0.435639f, 0.670631f}, {0.170681f, 0.14526f, 0.815821f},
                 {0.341444f, -0.14526f, 0.760337f}, {0.617611f, -0.14526f, 0.559689f}},
                "hexagon 0");
}

// Every face turns counter-clockwise seen from outside, its vertices lie 0.846 from the centre
// and its edges are 0.34136 long; the 32 faces share the 60 vertices three to a vertex.
template <size_t N> void expect_well_formed(const Vector3 (&face)[N], Vector3 centre) {
    for (size_t i = 0; i < N; ++i) {
        const Vector3 a = face[i], b = face[(i + 1) % N];
        EXPECT_GT(dot(cross(a, b), centre), 0);
        EXPECT_NEAR(std::sqrt(dot(a, a)), 0.846048, 2e-6);
        const Vector3 edge{b.x - a.x, b.y - a.y, b.z - a.z};
        EXPECT_NEAR(std::sqrt(dot(edge, edge)), 0.34136, 2e-4);
    }
}

Vector3 centre_of(const Vector3* face, int count) {
    Vector3 c{0, 0, 0};
    for (int i = 0; i < count; ++i)
        c = {c.x + face[i].x, c.y + face[i].y, c.z + face[i].z};
    return c;
}

TEST(BallFaces, AreCounterClockwiseFromOutside) {
    const BallFaces& faces = ball_faces();
    for (const auto& face : faces.pentagons)
        expect_well_formed(face, centre_of(face, 5));
    for (const auto& face : faces.hexagons)
        expect_well_formed(face, centre_of(face, 6));
}

// The faces in the tables' order, by the latitude and longitude of each centre.
TEST(BallFaces, FollowTheTablesOrder) {
    auto latitude = [](Vector3 c) { return std::asin(c.y / std::sqrt(dot(c, c))) * 180 / pi; };
    auto longitude = [](Vector3 c) {
        return std::fmod(std::atan2(-c.z, c.x) * 180 / pi + 360, 360.0);
    };
    const BallFaces& faces = ball_faces();
    const Vector3 p1 = centre_of(faces.pentagons[1], 5), p8 = centre_of(faces.pentagons[8], 5);
    EXPECT_NEAR(latitude(p1), -26.57, 0.01);
    EXPECT_NEAR(longitude(p1), 234, 0.01);
    EXPECT_NEAR(latitude(p8), -90, 0.01);
    const Vector3 h3 = centre_of(faces.hexagons[3], 6), h19 = centre_of(faces.hexagons[19], 6);
    EXPECT_NEAR(latitude(h3), -52.62, 0.01);
    EXPECT_NEAR(longitude(h3), 126, 0.01);
    EXPECT_NEAR(latitude(h19), -10.81, 0.01);
    EXPECT_NEAR(longitude(h19), 270, 0.01);
}

TEST(Panels, HoldTheNorthPoleInPentagonEleven) {
    const Panel pole = panel_at(ball_direction(0, float(pi / 2)), 1);
    EXPECT_EQ(pole.kind, Panel::pentagon);
    EXPECT_NEAR(pole.edge_distance, 0.28744, 1e-5);
    EXPECT_GE(face_edge_sine(ball_faces().pentagons[11], 5, Vector3{0, 1, 0}), 0);
    // With the seam width 0.5 the quarter-circle profile gives 1 - sqrt(1 - (e - w)^2 / w^2).
    const double w = 0.5, e = pole.edge_distance;
    EXPECT_NEAR(1 - std::sqrt(1 - (e - w) * (e - w) / (w * w)), 0.094862, 1e-5);
    // Scaled with the ball's radius.
    EXPECT_NEAR(panel_at(Vector3{0, 1, 0}, 2).edge_distance, 2 * 0.28744, 2e-5);
}

TEST(Panels, PutTheEquatorBetweenPentagonsInAHexagon) {
    // Latitude 10.81 at longitude 306 is hexagon 0's centre; the faces cover the whole ball.
    EXPECT_EQ(panel_at(ball_direction(float(306 * pi / 180), float(10.81 * pi / 180)), 1).kind,
              Panel::hexagon);
    for (int i = 0; i < 40; ++i)
        for (int j = 1; j < 20; ++j)
            EXPECT_NE(panel_at(ball_direction(float(i * pi / 20), float(j * pi / 20 - pi / 2)), 1)
                          .kind,
                      Panel::none);
}

TEST(SportBallsShared, RoundsTheStitchesTowardZero) {
    struct Case {
        int count, stitches, quarter;
        float half;
    };
    // Above the declared cap of 1024 the count is the cap: 1031 would round to 1028.
    for (const Case& c :
         {Case{10, 8, 2, 4}, Case{-10, -8, -2, -4}, Case{8, 8, 2, 4}, Case{3, 0, 0, 0},
          Case{1031, 1024, 256, 512}, Case{2147483647, 1024, 256, 512}}) {
        const SportBallsShared s = sport_balls_shared(c.count, 0.5f);
        EXPECT_EQ(s.stitches, c.stitches) << c.count;
        EXPECT_EQ(s.quarter_stitches, c.quarter) << c.count;
        EXPECT_EQ(s.half_stitches, c.half) << c.count;
        EXPECT_EQ(s.ball_radius, 0.5f);
    }
}

TEST(Dimples, RingsReachBothPoles) {
    // stitch_count 10 on a ball of radius 1: rings at -90, -45, 0, 45 and 90 degrees.
    const SportBallsShared ball = sport_balls_shared(10, 1);
    const int expected[] = {1, 5, 8, 5, 1};
    for (int i = -2; i <= 2; ++i)
        EXPECT_EQ(dimples_in_ring(i, ball), expected[i + 2]) << "ring " << i;
}

TEST(Dimples, ShapeTheAlphaByTheDistanceToTheCentre) {
    // Radius 0.3 and 8 stitches: the rounded alpha0 leaves 7 dimples on the equator.
    const SportBallsShared ball = sport_balls_shared(8, 0.3f);
    EXPECT_EQ(dimples_in_ring(0, ball), 7);
    const double alpha0 = 2 * pi / 24;
    // A dimple's centre: alpha 1.
    const std::optional<float> centre = dimple_alpha(float(2 * pi / 7 + 1.5 * alpha0), 0, ball);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(*centre, 1, 1e-5);
    // 2 pi / 56 from the second dimple's centre along the equator.
    const std::optional<float> off = dimple_alpha(float(2 * pi / 8 + 1.5 * alpha0), 0, ball);
    ASSERT_TRUE(off);
    EXPECT_NEAR(*off, 0.81547, 1e-5);
    // Half way between two equator dimples, far from the 45-degree rings: none.
    EXPECT_FALSE(dimple_alpha(float(pi / 7 + 1.5 * alpha0), 0, ball));
}

TEST(Dimples, NoneWithoutStitchesOrRadius) {
    EXPECT_FALSE(dimple_alpha(0.3f, 0, sport_balls_shared(-10, 1)));
    EXPECT_FALSE(dimple_alpha(0.3f, 0, sport_balls_shared(0, 1)));
    EXPECT_FALSE(dimple_alpha(0.3f, 0, sport_balls_shared(8, 0)));
}

TEST(WaveSeam, RunsInSemicirclesAlongTheEquator) {
    const double q = pi / 4;
    EXPECT_NEAR(wave_seam_latitude(float(q)), q, 1e-6);       // north over [0, pi/2]
    EXPECT_NEAR(wave_seam_latitude(float(3 * q)), -q, 1e-6);  // south over [pi/2, pi]
    EXPECT_NEAR(wave_seam_latitude(float(5 * q)), q, 1e-6);
    EXPECT_NEAR(wave_seam_latitude(0), 0, 1e-3);              // touching the equator
    EXPECT_NEAR(wave_seam_latitude(float(2 * pi + q)), q, 1e-5); // one turn on
    // From (pi/4, pi/4 - 0.05) the nearest seam point is the top of the semicircle about
    // (pi/4, 0); from that centre itself every point of the semicircles is pi/4 away.
    EXPECT_NEAR(wave_seam_distance(float(q), float(q - 0.05)), 0.05, 2e-4);
    EXPECT_NEAR(wave_seam_distance(float(q), 0), q, 2e-4);
    // Across the wrap: near longitude 2 pi the curve continues.
    EXPECT_NEAR(wave_seam_distance(float(2 * pi - q), float(-q + 0.1)), 0.1, 2e-4);
}

TEST(CapSeam, ArchesFromTheCapLatitudeTowardThePoles) {
    EXPECT_NEAR(cap_seam_latitude(float(pi / 4)), 1.22 + 0.18635, 1e-5);
    EXPECT_NEAR(cap_seam_latitude(float(3 * pi / 4)), -1.22 - 0.18635, 1e-5);
    const float t = float(pi / 4 + 0.2);
    const std::optional<CurvePoint> nearest = cap_seam_search(t, cap_seam_latitude(t) - 0.01f);
    ASSERT_TRUE(nearest);
    EXPECT_NEAR(nearest->latitude, cap_seam_latitude(nearest->t), 1e-6);
    EXPECT_NEAR(nearest->t, t, 0.01);
}

TEST(GridSeam, FollowsMeridiansAndCaps) {
    const SportBallsShared ball = sport_balls_shared(8, 1);
    const float w = 0.02f; // half-width 0.02 on a ball of radius 1
    struct Case {
        double theta, phi;
        bool seam;
        double distance;
        const char* what;
    };
    const double q = pi / 4;
    const Case cases[] = {
        {0.01, 0, true, 0.01, "meridian at 0"},
        {pi / 2 - 0.01, 0.5, true, 0.01 * std::cos(0.5), "meridian at pi/2"},
        {q + 0.005, 0.5, true, 0.005 * std::cos(0.5), "diagonal meridian"},
        {0.1, 0.5, false, 0, "between meridians"},
        {0.005, 1.2, true, 0.005 * std::cos(1.2), "meridian at 0 below the caps"},
        {0.005, 1.35, false, 0, "meridian at 0 stops at 1.22"},
        {q + 0.005, 1.45, true, 0.005 * std::cos(1.45), "diagonal meridian over the cap"},
        // At the pole the tolerance stops at pi/4: every longitude meets there, distance 0.
        {0.3, pi / 2, true, 0, "north pole"},
        {0.3, -pi / 2, true, 0, "south pole"},
    };
    for (const Case& c : cases) {
        const std::optional<float> d = grid_seam_distance(float(c.theta), float(c.phi), ball, w);
        ASSERT_EQ(d.has_value(), c.seam) << c.what;
        if (d) {
            EXPECT_NEAR(*d, c.distance, 1e-6) << c.what;
        }
    }
    // No ball measured (radius 0): no seam, where every tolerance would be 0 / 0.
    EXPECT_FALSE(grid_seam_distance(0.01f, 0, sport_balls_shared(8, 0), w));
    // On the cap arc, away from every meridian: within a chord step of it.
    const float t = float(q + 0.2);
    const std::optional<float> cap = grid_seam_distance(t, cap_seam_latitude(t), ball, w);
    ASSERT_TRUE(cap);
    EXPECT_LT(*cap, 0.002);
}

} // namespace
