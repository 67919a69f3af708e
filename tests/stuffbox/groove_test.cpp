// Anisotropic's groove model: the profile, the factors and the kernel's integrals worked out by
// hand or by numerical integration, the degenerate directions, and the cross direction's axes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "KX_Anisotropic.h"
#include "shading_fixtures.h"
#include "groove_factors.h"
#include "shaded_colour.h"
#include "vector_arithmetic.h"

namespace {

constexpr Vector3 normal = {0, 0, 1};
constexpr Vector3 across = {1, 0, 0};

struct ProfileCase {
    float spacing, height;
    float floor_width, cap_half_width, exposed_angle;
};

TEST(GrooveProfile, HandWorkedAndClamped) {
    const ProfileCase cases[] = {
        {3, 0.6f, 1.4f, 0.8f, 0.927295f},
        // spacing 1: the neighbour hides the cylinder beyond asin(1/2)
        {1, 0, 0, 1, 0.523599f},
        // spacing 0 is used as 0.005, height 1 as 0.9999
        {0, 0, 0, 1, 0.0025f},
        {3, 1, 3 - 2 * 0.0141418f, 0.0141418f, 0.0141422f},
        // a floor below -1 is taken as -1: no cap width, the neighbour limit alone
        {2.5f, -3, 2.5f, 0, std::numbers::pi_v<float> / 2},
    };
    for (const ProfileCase& c : cases) {
        const GrooveProfile p = groove_profile(clamped_groove_shape(c.spacing, c.height, 1));
        EXPECT_NEAR(p.floor_width, c.floor_width, 2e-5) << c.spacing << " " << c.height;
        EXPECT_NEAR(p.cap_half_width, c.cap_half_width, 2e-5) << c.spacing << " " << c.height;
        EXPECT_NEAR(p.exposed_angle, c.exposed_angle, 2e-5) << c.spacing << " " << c.height;
    }
}

TEST(GrooveFactors, ViewAndLightAlongTheNormal) {
    const GrooveShape shape = clamped_groove_shape(3, 0.6f, 1);
    const GrooveTerms t = groove_terms(normal, normal, normal, across, shape, 10);
    // Both arcs span pi/2 -+ 0.927295; the groove is seen and lit over 2 sin 0.927295 = 1.6 and
    // the whole floor of 1.4. d = (t8 - tc) / Q = (2 * 0.927295 + 2 * 0.48) / 3.2.
    EXPECT_NEAR(t.groove_diffuse, 0.879560f, 1e-5);
    EXPECT_NEAR(t.groove_seen, 1.6f, 1e-5);
    EXPECT_NEAR(t.groove_seen_lit, 1.6f, 1e-5);
    EXPECT_NEAR(t.floor_seen, 1.4f, 1e-5);
    EXPECT_NEAR(t.floor_seen_lit, 1.4f, 1e-5);
    EXPECT_NEAR(t.floor_specular, 1, 1e-6);
    const GrooveFactors f = groove_factors(normal, normal, normal, across, shape, 10);
    EXPECT_NEAR(f.diffuse, (0.879560f * 1.6f + 1.4f) / 3, 1e-5);
    // gain multiplies both factors
    const GrooveFactors doubled =
        groove_factors(normal, normal, normal, across, clamped_groove_shape(3, 0.6f, 2), 10);
    EXPECT_NEAR(doubled.diffuse, 2 * f.diffuse, 1e-5);
    EXPECT_NEAR(doubled.specular, 2 * f.specular, 1e-5);
}

// Worked by hand away from the normal, view and light tilted by different angles. Spacing 2.6,
// height 0.4: floor P0 0.766970, cap P1 0.916515, exposed angle P2 = acos 0.4 = 1.159279;
// exponent 7: U = 0.83255461 / acos 2^(-1/7) = 1.902058. The view (0.5, 0.1, 0.8) / |.| has
// V.T 0.527046, tilt 0.555121: B 1.015675 < P2, A = P2, hidden floor (1 - 0.4 V.T) / cos tilt - P1
// = 0.012112, so C 0.754858; its arc [0.411517, 2.586471]; r0 1.845143, r2 = C.
// - Same side, L = (0.7, -0.2, 0.6) / |.|: tilt 0.836047, B 0.734750, C 0.634560, arc [0.411517,
//   2.305546] = the overlap; L.T > 0: e1 = 1.159279, e2 = 0.734750; r1 = (sin(e1 - 0.555121) +
//   sin(e2 + 0.555121)) / cos 0.555121; r3 = min(C_V, C_L); psi 0.861743, Ic 2.823984,
//   Is -0.120708.
// - Opposite sides, L = (-0.6, 0.2, 0.75) / |.|: tilt 0.658052, B 0.912745, C 0.728753, arc
//   [0.658052, 2.730076]; overlap [0.658052, 2.586471]; e1 = |pi/2 - hi| = 1.015675, e2 0.912745;
//   r1 = (sin(e1 + 0.555121) + sin(e2 - 0.555121)) / cos 0.555121; r3 = C_V + C_L - P0.
TEST(GrooveFactors, HandWorkedAwayFromTheNormal) {
    const GrooveShape shape = clamped_groove_shape(2.6f, 0.4f, 1);
    const Vector3 view = normalized_unless_zero({0.5f, 0.1f, 0.8f});
    struct Expected {
        float groove_seen_lit, floor_seen_lit, groove_diffuse, groove_specular, floor_specular;
        float diffuse, specular;
    };
    const struct {
        const char* what;
        Vector3 light;
        Expected e;
    } cases[] = {
        {"same side",
         {0.7f, -0.2f, 0.6f},
         {1.799015f, 0.634560f, 0.836386f, 0.227283f, 0.143571f, 0.733943f, 0.192304f}},
        {"opposite sides",
         {-0.6f, 0.2f, 0.75f},
         {1.588598f, 0.716641f, 0.457858f, 0.201687f, 0.872416f, 0.490463f, 0.363696f}},
    };
    for (const auto& c : cases) {
        const Vector3 light = normalized_unless_zero(c.light);
        const GrooveTerms t = groove_terms(normal, view, light, across, shape, 7);
        EXPECT_NEAR(t.groove_seen, 1.845143f, 2e-5) << c.what;
        EXPECT_NEAR(t.floor_seen, 0.754858f, 2e-5) << c.what;
        EXPECT_NEAR(t.groove_seen_lit, c.e.groove_seen_lit, 2e-5) << c.what;
        EXPECT_NEAR(t.floor_seen_lit, c.e.floor_seen_lit, 2e-5) << c.what;
        EXPECT_NEAR(t.groove_diffuse, c.e.groove_diffuse, 2e-5) << c.what;
        EXPECT_NEAR(t.groove_specular, c.e.groove_specular, 2e-5) << c.what;
        EXPECT_NEAR(t.floor_specular, c.e.floor_specular, 2e-5) << c.what;
        const GrooveFactors f = groove_factors(normal, view, light, across, shape, 7);
        EXPECT_NEAR(f.diffuse, c.e.diffuse, 2e-5) << c.what;
        EXPECT_NEAR(f.specular, c.e.specular, 2e-5) << c.what;
    }
}

double simpson(double u, double from, double to, bool sine) {
    const int n = 20000;
    const double h = (to - from) / n;
    double sum = 0;
    for (int i = 0; i <= n; ++i) {
        const double a = from + i * h;
        const double f = groove_kernel(u * a) * (sine ? std::sin(a) : std::cos(a));
        sum += f * (i == 0 || i == n ? 1 : i % 2 ? 4 : 2);
    }
    return sum * h / 3;
}

TEST(GrooveKernel, PiecesAndIntegrals) {
    EXPECT_EQ(groove_kernel(0), 4);
    EXPECT_EQ(groove_kernel(1), 1);
    EXPECT_EQ(groove_kernel(-1), 1);
    EXPECT_EQ(groove_kernel(0.5), 4 - 1.5 + 0.375);
    EXPECT_EQ(groove_kernel(-1.5), 0.125);
    EXPECT_EQ(groove_kernel(2.5), 0);
    const struct {
        double u, from, to;
    } intervals[] = {
        {1.2, -0.3, 0.4}, {0.9, -3, 3}, {2.5, 0.1, 0.7}, {4, -0.6, -0.2}, {1, 2.5, 3}, {3, -1, 1},
    };
    for (const auto& i : intervals) {
        const KernelIntegrals k = groove_kernel_integrals(i.u, i.from, i.to);
        EXPECT_NEAR(k.cosine, simpson(i.u, i.from, i.to, false), 1e-8) << i.u << " " << i.from;
        EXPECT_NEAR(k.sine, simpson(i.u, i.from, i.to, true), 1e-8) << i.u << " " << i.from;
    }
}

// Directions and exponents for which the formulas divide by zero or have no value.
TEST(GrooveFactors, DegenerateCasesAreFinite) {
    const GrooveShape shape = clamped_groove_shape(3, 0.6f, 1);
    const Vector3 tilted = normalized_unless_zero({0.3f, 0.2f, 0.9f});
    // The view exactly along the cross direction sees no width of groove or floor: 0.
    const GrooveFactors grazing = groove_factors(normal, across, tilted, across, shape, 10);
    EXPECT_EQ(grazing.diffuse, 0);
    EXPECT_EQ(grazing.specular, 0);
    // The light exactly along it: finite.
    const GrooveFactors lit_grazing = groove_factors(normal, tilted, across, across, shape, 10);
    EXPECT_TRUE(std::isfinite(lit_grazing.diffuse));
    EXPECT_TRUE(std::isfinite(lit_grazing.specular));
    // shiny <= 0: the lobe has no width, no highlight.
    for (float shiny : {0.0f, -2.0f}) {
        const GrooveFactors f = groove_factors(normal, tilted, tilted, across, shape, shiny);
        EXPECT_EQ(f.specular, 0) << shiny;
        EXPECT_TRUE(std::isfinite(f.diffuse)) << shiny;
    }
    // A halfway vector below the floor with a fractional exponent: no floor highlight.
    const Vector3 under = normalized_unless_zero({0.2f, 0, -0.9f});
    const GrooveTerms below = groove_terms(normal, under, under, across, shape, 2.5f);
    EXPECT_EQ(below.floor_specular, 0);
    // ... while a whole exponent keeps its power.
    const GrooveTerms whole = groove_terms(normal, under, under, across, shape, 2);
    EXPECT_NEAR(whole.floor_specular, under.z * under.z, 1e-6);
    // A floor below -1 is taken as -1.
    const GrooveFactors deep =
        groove_factors(normal, tilted, tilted, across, clamped_groove_shape(3, -5, 1), 10);
    EXPECT_TRUE(std::isfinite(deep.diffuse));
    EXPECT_TRUE(std::isfinite(deep.specular));
}

TEST(GrooveFactors, LightOnTheOtherSide) {
    // W.T exactly 0 counts as side +1 for the arc; every product stays finite and the factors
    // lie in a sane range.
    const GrooveShape shape = clamped_groove_shape(2.2f, 0.3f, 1);
    const Vector3 view = normalized_unless_zero({0.4f, 0.1f, 0.8f});
    for (float x : {-0.6f, -0.2f, 0.0f, 0.2f, 0.6f}) {
        const Vector3 light = normalized_unless_zero({x, -0.3f, 0.7f});
        const GrooveFactors f = groove_factors(normal, view, light, across, shape, 20);
        EXPECT_TRUE(std::isfinite(f.diffuse)) << x;
        EXPECT_TRUE(std::isfinite(f.specular)) << x;
        EXPECT_GT(f.diffuse, 0) << x;
        EXPECT_LT(f.diffuse, 1.5f) << x;
    }
}

using GrooveAxes = MaterialTest;

TEST_F(GrooveAxes, FirstFlagSetWinsAndNoneIsAroundX) {
    AnisotropicParams p{};
    EXPECT_EQ(groove_axis_code(&p), GROOVE_AROUND_X);
    p.across_z = 1;
    EXPECT_EQ(groove_axis_code(&p), GROOVE_ACROSS_Z);
    p.across_x = 1;
    EXPECT_EQ(groove_axis_code(&p), GROOVE_ACROSS_X);
    p.around_y = 1;
    EXPECT_EQ(groove_axis_code(&p), GROOVE_AROUND_Y);
    p.around_z = 1;
    EXPECT_EQ(groove_axis_code(&p), GROOVE_AROUND_Z);
}

TEST_F(GrooveAxes, SixCrossDirections) {
    Hit hit;
    hit.state.point = {1, 2, 3};
    fake_host.object_offset = {0, 0, -1}; // object-space point (1, 2, 2)
    const float r5 = 1 / std::sqrt(5.0f), r8 = 1 / std::sqrt(8.0f);
    const struct {
        int code;
        Vector3 expected;
    } cases[] = {
        {GROOVE_ACROSS_X, {1, 0, 0}},         {GROOVE_ACROSS_Y, {0, 1, 0}},
        {GROOVE_ACROSS_Z, {0, 0, 1}},         {GROOVE_AROUND_Z, {-2 * r5, r5, 0}},
        {GROOVE_AROUND_Y, {2 * r5, 0, -r5}}, {GROOVE_AROUND_X, {0, -2 * r8, 2 * r8}},
    };
    for (const auto& c : cases) {
        const Vector3 t = groove_cross_direction(&hit.state, c.code);
        EXPECT_VEC(t, c.expected.x, c.expected.y, c.expected.z);
    }
    // On the axis of the circles the direction has no length and stays zero.
    hit.state.point = {0, 0, 1};
    const Vector3 on_axis = groove_cross_direction(&hit.state, GROOVE_AROUND_Z);
    EXPECT_VEC(on_axis, 0, 0, 0);
}

} // namespace
