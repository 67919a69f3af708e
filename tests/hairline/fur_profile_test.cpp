// The root-to-tip profile and the clamped blend, against values worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fur_profile.h"

namespace {

constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();

struct ProfileCase {
    float root, tip, exponent, t;
    float expected;
};

// b + (1 - t)^p (a - b), worked by hand.
const ProfileCase profile_cases[] = {
    {2, 1, 1, 0, 2},            // the root
    {2, 1, 1, 1, 1},            // the tip
    {2, 1, 1, 0.25f, 1.75f},    // linear: 1 + 0.75 x 1
    {2, 1, 2, 0.5f, 1.25f},     // 1 + 0.5^2 x 1
    {0.4f, 0.1f, 3, 0.5f, 0.1375f}, // 0.1 + 0.125 x 0.3
    {1, 0, 0.5f, 0.75f, 0.5f},  // 0 + 0.25^0.5 x 1
    {2, 1, 0, 1, 2},            // exponent 0 keeps the root value, the tip included
    {2, 1, 0, 0.6f, 2},
    {0, 1, 1, 0.3f, 0.3f},      // rising from root to tip
    {2, 1, 1, -0.1f, 2},        // before the root
    {2, 1, 1, not_a_number, 2}, // not a number: the root value
    {2, 1, 1, 1.5f, 1},         // beyond the tip
};

TEST(WidthProfile, FollowsThePowerFromRootToTip) {
    for (const ProfileCase& c : profile_cases) {
        EXPECT_NEAR(width_profile(c.root, c.tip, c.exponent, c.t), c.expected, 1e-6f)
            << c.root << " " << c.tip << " " << c.exponent << " " << c.t;
    }
}

struct BlendCase {
    float a, b, t;
    float expected;
};

const BlendCase blend_cases[] = {
    {0.2f, 0.8f, 0, 0.2f},   {0.2f, 0.8f, 1, 0.8f},
    {0.2f, 0.8f, 0.25f, 0.35f}, // 0.2 - 0.25 x (0.2 - 0.8)
    {0.9f, 0.1f, 0.5f, 0.5f},   {0.2f, 0.8f, -3, 0.2f},
    {0.2f, 0.8f, 7, 0.8f},      {0.2f, 0.8f, not_a_number, 0.2f},
};

TEST(LerpClamped, BlendsWithinZeroToOneAndHoldsTheEndsOutside) {
    for (const BlendCase& c : blend_cases) {
        EXPECT_NEAR(lerp_clamped(c.a, c.b, c.t), c.expected, 1e-6f) << c.a << " " << c.b << " " << c.t;
    }
}

} // namespace
