// FractTxt's iteration counts at points worked out step by step.
#include <gtest/gtest.h>

#include "fractal_counts.h"

namespace {

TEST(FractalCounts, CountTheLastIterationInsideTheThreshold) {
    struct Case {
        int (*count)(double, double, double);
        double x, y, threshold;
        int expected;
        const char* what;
    };
    const Case cases[] = {
        {mandelbrot_count, 0, 0, 4, 50, "the origin stays at 0"},
        // z runs -1, 0, -1, 0...: inside 0.5 at every even step, the last one 50.
        {mandelbrot_count, -1, 0, 0.5, 50, "not the first exit"},
        {mandelbrot_count, 0, 0, 0, 0, "threshold 0"},
        {mandelbrot_count, 2, 2, 4, 0, "outside from the first step"},
        {mandelbrot_count, 0.5, 0, 4, 4, "0.5, 0.75, 1.0625, 1.63, then 3.15 and away"},
        // z = 1.27334, 1.8948...: two steps inside 4, then away (and out of range, not counted).
        {julia_count, 1, 0, 4, 2, "julia escaping"},
        {julia_count, 0, 0, 4, 60, "julia staying"},
        {julia_count, -0.6, 0.3, 1, 20, "julia leaving late"},
        // 1 -> 1/3 (inside 0.5) -> -2.78 -> ... -> -1, outside from the second step on.
        {newton3_count, 1, 0, 0.5, 1, "cube, once inside"},
        {newton3_count, -0.5, 0.2, 1, 6, "cube, converging from inside"},
        {newton3_count, 3, 1, 4, 64, "cube, converged"},
        {newton4_count, 1, 0.5, 0.9, 1, "fourth power, once inside"},
        {newton4_count, -0.3, 0.7, 0.99, 4, "fourth power"},
        {newton4_count, 2, 1, 4, 30, "fourth power, converged"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.count(c.x, c.y, c.threshold), c.expected) << c.what;
}

// At the exact origin both components start at 2.2e-16: the first step is huge but finite, and
// the count equals the one started there explicitly.
TEST(FractalCounts, NewtonStartsAwayFromTheOrigin) {
    const double e = 2.220446049250313e-16;
    EXPECT_EQ(newton3_count(0, 0, 1e300), newton3_count(e, e, 1e300));
    EXPECT_EQ(newton3_count(0, 0, 1e300), 64);
    EXPECT_EQ(newton4_count(0, 0, 1e300), newton4_count(e, e, 1e300));
    EXPECT_EQ(newton3_count(0, 0, 2), 0); // it falls back from 1e30 by 2/3 a step
}

} // namespace
