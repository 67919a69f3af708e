// The noise tables, gradient noise, octave sums and the rising smooth step, against values worked
// out by hand from the fixed table rows and the formulas.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "fractal_noise.h"
#include "gradient_noise.h"
#include "noise_tables.h"
#include "smooth_rise.h"
#include "whole_numbers.h"

namespace {

TEST(NoiseTables, PermutationHasItsFixedEntriesAndRepeats) {
    const int head[16] = {106,  2117, 2282, 2348, 2848, 650,  2190, 3304,
                          2619, 38,   2045, 3057, 1803, 2148, 2341, 3347};
    const int tail[16] = {3817, 4025, 2370, 3161, 1157, 704,  1379, 892,
                          1669, 1069, 3184, 1631, 2175, 3931, 903,  1573};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(noise_permutation_table[i], head[i]) << i;
        EXPECT_EQ(noise_permutation_table[4080 + i], tail[i]) << i;
    }
    std::set<int> values(noise_permutation_table, noise_permutation_table + 4096);
    EXPECT_EQ(values.size(), 4096u);
    EXPECT_EQ(*values.begin(), 0);
    EXPECT_EQ(*values.rbegin(), 4095);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(noise_permutation_table[4096 + i], noise_permutation_table[i]) << i;
}

TEST(NoiseTables, GradientsHaveTheirFixedRowsStayInRangeAndRepeat) {
    struct Row {
        int entry;
        float x, y, z, w;
    };
    const Row fixed[] = {
        {0, -0.24807124f, -0.55860114f, -0.049682181f, -0.39496037f},
        {1, -0.91909736f, -0.64189506f, 0.93683594f, 0.0096208043f},
        {2, -0.64524597f, -0.99028903f, -0.52879661f, 0.68140543f},
        {3, 0.97506678f, -0.5324111f, 0.67410076f, -0.13527896f},
        {4095, 0.84852076f, 0.37348703f, -0.46529368f, -0.97953171f},
    };
    for (const Row& row : fixed) {
        const NoiseGradient& g = noise_gradient_table[row.entry];
        EXPECT_EQ(g.x, row.x) << row.entry;
        EXPECT_EQ(g.y, row.y) << row.entry;
        EXPECT_EQ(g.z, row.z) << row.entry;
        EXPECT_EQ(g.w, row.w) << row.entry;
    }
    for (int i = 0; i < 4096; ++i) {
        const NoiseGradient& g = noise_gradient_table[i];
        const NoiseGradient& again = noise_gradient_table[4096 + i];
        for (float c : {g.x, g.y, g.z, g.w})
            ASSERT_TRUE(c >= -1 && c <= 1) << i;
        ASSERT_TRUE(g.x == again.x && g.y == again.y && g.z == again.z && g.w == again.w) << i;
    }
}

TEST(GradientNoise, IsExactlyOneHalfAtLatticePoints) {
    for (float a : {0.0f, 1.0f, -1.0f, 17.0f, -4096.0f, 4095.0f, 123456.0f}) {
        const float b = a + 3, c = a - 7, d = 2 * a;
        EXPECT_EQ(gradient_noise_1d(a), 0.5f) << a;
        EXPECT_EQ(gradient_noise_2d(a, b), 0.5f) << a;
        EXPECT_EQ(gradient_noise_3d(a, b, c), 0.5f) << a;
        EXPECT_EQ(gradient_noise_4d(a, b, c, d), 0.5f) << a;
    }
}

// Points whose corners weighted by the fade all use fixed gradient rows: an integer coordinate
// makes its fade 0, so only the lower corner along it counts. Cells 3990 reach P[4096] = P[0] =
// 106, and 106 + 3990 = 4096 reaches gradient rows 0 and 1 again.
TEST(GradientNoise, GivesTheValuesOfTheFixedRows) {
    // 1D, cell 0 at fraction 0.5: rows 0 and 1, x components.
    EXPECT_NEAR(gradient_noise_1d(0.5f), 0.583878265, 1e-6);
    // 1D at -0.25: cell 4095, fraction 0.75, corners 4095 and 0; fade 0.84375.
    EXPECT_NEAR(gradient_noise_1d(-0.25f), 0.575881777, 1e-6);
    // 2D: P[9] = 38, 38 + 4058 = 4096: rows 0 and 1 along y, y components.
    EXPECT_NEAR(gradient_noise_2d(9, 4058.5f), 0.51041174, 1e-6);
    // 3D: rows 0 and 1 along z, z components.
    EXPECT_NEAR(gradient_noise_3d(0, 3990, 3990.5f), 0.376685235, 1e-6);
    // 4D: rows 0 and 1 along w, w components.
    EXPECT_NEAR(gradient_noise_4d(0, 3990, 3990, 3990.5f), 0.449427353, 1e-6);
}

TEST(GradientNoise, RepeatsEvery4096UnitsOnEachAxis) {
    EXPECT_EQ(gradient_noise_2d(0.25f, 0.5f), gradient_noise_2d(4096.25f, 0.5f));
    EXPECT_EQ(gradient_noise_2d(0.25f, 0.5f), gradient_noise_2d(0.25f, -4095.5f));
    EXPECT_EQ(gradient_noise_1d(-0.25f), gradient_noise_1d(4095.75f));
    EXPECT_EQ(gradient_noise_3d(0.375f, 0.625f, 0.875f),
              gradient_noise_3d(0.375f, 4096.625f, 0.875f));
    EXPECT_EQ(gradient_noise_4d(0.5f, 0.25f, 0.75f, 0.125f),
              gradient_noise_4d(0.5f, 0.25f, 0.75f, 8192.125f));
}

// Beyond the int range a coordinate still finds its cell through a 64-bit integer; one that no
// integer holds (or that is not a number) lies in cell 0.
TEST(GradientNoise, ReducesHugeCoordinatesToTheirCell) {
    // 2^31 + 2816 lies in cell 2816; -(2^31 + 256) in cell 4096 - 256.
    EXPECT_EQ(gradient_noise_2d(2147486464.0f, 0.5f), gradient_noise_2d(2816, 0.5f));
    EXPECT_EQ(gradient_noise_2d(-2147483904.0f, 0.5f), gradient_noise_2d(3840, 0.5f));
    EXPECT_EQ(gradient_noise_2d(1e30f, 0.5f), gradient_noise_2d(0, 0.5f));
    EXPECT_EQ(gradient_noise_2d(-1e30f, 0.5f), gradient_noise_2d(0, 0.5f));
    // Not finite: no cell conversion is undefined; the value itself is not a number.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(std::isnan(gradient_noise_3d(nan, 0.5f, 0.5f)));
    EXPECT_TRUE(std::isnan(gradient_noise_3d(infinity, 0.5f, 0.5f)));
}

// The noise as its definition reads, written plainly (std::floor, one corner at a time, every
// component summed from 0): the library's form, built for speed, must give the same bits.
float noise_by_definition(const float* point, int n) {
    int cells[4][2];
    float fractions[4];
    for (int d = 0; d < n; ++d) {
        const float floored = std::floor(point[d]);
        const int cell = lattice_cell(floored);
        cells[d][0] = cell;
        cells[d][1] = (cell + 1) % 4096;
        fractions[d] = point[d] - floored;
    }
    float values[16];
    for (int corner = 0; corner < (1 << n); ++corner) {
        auto bit = [&](int d) { return (corner >> d) & 1; };
        int index = cells[0][bit(0)];
        if (n > 1) {
            int hashed = noise_permutation_table[index];
            for (int d = 1; d < n - 1; ++d)
                hashed = noise_permutation_table[hashed + cells[d][bit(d)]];
            index = hashed + cells[n - 1][bit(n - 1)];
        }
        const NoiseGradient& g = noise_gradient_table[index];
        const float components[4] = {g.x, g.y, g.z, g.w};
        float dot = 0;
        for (int d = 0; d < n; ++d)
            dot += components[d] * (fractions[d] - float(bit(d)));
        values[corner] = dot;
    }
    for (int d = 0, count = 1 << n; d < n; ++d, count /= 2) {
        const float t = fractions[d], s = t * t * (3 - 2 * t);
        for (int pair = 0; pair < count / 2; ++pair)
            values[pair] = values[2 * pair] + s * (values[2 * pair + 1] - values[2 * pair]);
    }
    return (values[0] + 1) * 0.5f;
}

bool same_bits(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) ||
           std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

TEST(GradientNoise, GivesTheSameBitsAsItsDefinition) {
    // Ordinary coordinates of both signs and several scales, whole ones, cell edges, negative
    // zero, values beyond 2^23 and 2^63, and values that are not finite.
    std::vector<float> coordinates = {0.0f,
                                      -0.0f,
                                      1.0f,
                                      -1.0f,
                                      0.5f,
                                      -0.5f,
                                      4095.0f,
                                      4095.999f,
                                      -4096.0f,
                                      8388607.5f,
                                      8388609.0f,
                                      -8388609.0f,
                                      1e19f,
                                      -9.3e18f,
                                      1e30f,
                                      std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::denorm_min(),
                                      -1e-30f};
    uint64_t state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 11;
    };
    for (int i = 0; i < 4000; ++i) {
        const double unit = double(next()) / double(1ull << 53) - 0.5;
        coordinates.push_back(float(unit * (i % 3 == 0 ? 20.0 : i % 3 == 1 ? 1e4 : 1e9)));
    }
    const size_t count = coordinates.size();
    for (size_t i = 0; i < 20000; ++i) {
        const float p[4] = {coordinates[next() % count], coordinates[next() % count],
                            coordinates[next() % count], coordinates[next() % count]};
        const float results[4] = {gradient_noise_1d(p[0]), gradient_noise_2d(p[0], p[1]),
                                  gradient_noise_3d(p[0], p[1], p[2]),
                                  gradient_noise_4d(p[0], p[1], p[2], p[3])};
        for (int n = 1; n <= 4; ++n)
            ASSERT_TRUE(same_bits(results[n - 1], noise_by_definition(p, n)))
                << n << "D at " << p[0] << " " << p[1] << " " << p[2] << " " << p[3];
    }
}

TEST(FractalNoise, OneOctaveOrFewerIsTheNoiseItself) {
    const float x = 0.3f, y = 1.7f, z = -2.2f, w = 5.9f;
    for (int octaves : {1, 0, -4}) {
        for (float q : {0.5f, 1.0f, 2.0f}) {
            EXPECT_EQ(fractal_noise_1d(x, octaves, q), gradient_noise_1d(x));
            EXPECT_EQ(fractal_noise_2d(x, y, octaves, q), gradient_noise_2d(x, y));
            EXPECT_EQ(fractal_noise_3d(x, y, z, octaves, q), gradient_noise_3d(x, y, z));
            EXPECT_EQ(fractal_noise_4d(x, y, z, w, octaves, q), gradient_noise_4d(x, y, z, w));
            EXPECT_EQ(fractal_noise_1d_normalized(x, octaves, q), gradient_noise_1d(x));
            EXPECT_EQ(fractal_noise_3d_normalized(x, y, z, octaves, q), gradient_noise_3d(x, y, z));
        }
    }
}

TEST(FractalNoise, SumsOctavesAtDoubledPointsWithGeometricWeights) {
    const float x = 0.3f, y = 1.7f, z = -2.2f;
    const float expected = gradient_noise_3d(x, y, z) +
                           0.5f * gradient_noise_3d(2 * x, 2 * y, 2 * z) +
                           0.25f * gradient_noise_3d(4 * x, 4 * y, 4 * z);
    EXPECT_FLOAT_EQ(fractal_noise_3d(x, y, z, 3, 0.5f), expected);
    // Normalised with persistence 0.5 and 3 octaves: the plain sum over 1.75.
    EXPECT_FLOAT_EQ(fractal_noise_3d_normalized(x, y, z, 3, 0.5f), expected / 1.75f);
}

TEST(FractalNoise, PersistenceOneNormalisesToTheMeanOfTheOctaves) {
    const float x = 0.41f, y = -3.3f;
    float sum = 0;
    for (int k = 0; k < 4; ++k)
        sum += gradient_noise_2d(x * float(1 << k), y * float(1 << k));
    EXPECT_FLOAT_EQ(fractal_noise_2d(x, y, 4, 1), sum);
    EXPECT_FLOAT_EQ(fractal_noise_2d_normalized(x, y, 4, 1), sum / 4);
}

TEST(FractalNoise, PersistenceZeroGivesTheFirstOctave) {
    const float x = 0.41f, y = -3.3f, z = 0.9f, w = 7.1f;
    EXPECT_EQ(fractal_noise_4d(x, y, z, w, 5, 0), gradient_noise_4d(x, y, z, w));
    EXPECT_EQ(fractal_noise_4d_normalized(x, y, z, w, 5, 0), gradient_noise_4d(x, y, z, w));
    EXPECT_EQ(fractal_noise_1d_normalized(x, 5, 0), gradient_noise_1d(x));
}

// Persistence -1 with an even octave count makes 1 - q^n zero: the mean is returned instead.
TEST(FractalNoise, WeightsSummingToZeroGiveTheMean) {
    const float x = 0.41f;
    const float sum = gradient_noise_1d(x) - gradient_noise_1d(2 * x);
    EXPECT_FLOAT_EQ(fractal_noise_1d(x, 2, -1), sum);
    EXPECT_FLOAT_EQ(fractal_noise_1d_normalized(x, 2, -1), sum / 2);
    const float odd = fractal_noise_1d(x, 3, -1);
    EXPECT_FLOAT_EQ(fractal_noise_1d_normalized(x, 3, -1), odd); // (1 - q) / (1 - q^3) = 1
}

TEST(SmoothRise, FollowsItsEdgesAndCubic) {
    struct Case {
        double edge, width, x, expected;
    };
    const Case cases[] = {
        {1, 0.5, 0.49, 0},        // below edge - width
        {1, 0.5, 0.5, 0},         // t = 0 at edge - width
        {1, 0.5, 0.75, 0.5},      // half way
        {1, 0.5, 0.625, 0.15625}, // t = 0.25: 0.0625 * 2.5
        {1, 0.5, 1, 1},           // at the edge
        {1, 0.5, 1.2, 1},         // above it
        {1, 0, 0.999, 0},         // width 0: a step, 1 at the edge
        {1, 0, 1, 1},
        {1, -0.5, 1.4, 0}, // negative width: 0 below edge - width
        {1, -0.5, 1.5, 1}, // and 1 from there on
        // The width is raised to 0.0001 only after the lower test: t = 0.5.
        {1, 0.00005, 0.99995, 0.5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(smooth_rise(c.edge, c.width, c.x), c.expected, 1e-9)
            << c.edge << " " << c.width << " " << c.x;
}

} // namespace
