/*
 * Counts how long an orbit stays small under a repeated complex step. The four public functions
 * pick a start, a step and an iteration cap, then hand over to one of two loops. Both loops
 * overwrite the count at each step below the threshold, so an orbit that leaves and comes back
 * still raises it.
 */
#include "fractal_counts.h"

#include <cmath>

namespace {

constexpr int julia_iterations = 60, newton3_iterations = 64, newton4_iterations = 30,
              mandelbrot_iterations = 50;

// Julia and Mandelbrot stop once a component leaves this range; that iteration does not count.
constexpr double escape_limit = 1.7e153;
// Newton starts no component at 0, so the first step never divides by zero.
constexpr double smallest_start = 2.220446049250313e-16;

struct Complex {
    double x, y;
};

// The negated test also catches NaN. Within the limit |z|^2 is at most about 5.8e306, so squaring
// stays finite.
bool escaped(Complex z) {
    return !(std::fabs(z.x) <= escape_limit && std::fabs(z.y) <= escape_limit);
}

double magnitude_squared(Complex z) {
    return z.x * z.x + z.y * z.y;
}

Complex square_plus(Complex z, Complex c) {
    return {z.x * z.x - z.y * z.y + c.x, 2 * z.x * z.y + c.y};
}

int quadratic_count(Complex z, Complex c, int iterations, double threshold) {
    int count = 0;
    for (int i = 1; i <= iterations; ++i) {
        z = square_plus(z, c);
        if (escaped(z)) break;
        // mandelbrot_count(1, 0, 5) visits 1, 2, 5: the squares 1 and 4 pass, 25 and all later
        // ones do not, so the result is 2.
        if (magnitude_squared(z) < threshold) count = i;
    }
    return count;
}

template <class Step> int newton_count(double x, double y, int iterations, double threshold, Step step) {
    // A tiny negative component also becomes the positive start value; NaN passes through and ends
    // as a count of 0.
    Complex z{std::fabs(x) <= smallest_start ? smallest_start : x,
              std::fabs(y) <= smallest_start ? smallest_start : y};
    int count = 0;
    for (int i = 1; i <= iterations; ++i) {
        z = step(z);
        if (magnitude_squared(z) < threshold) count = i;
    }
    return count;
}

} // namespace

int julia_count(double x, double y, double threshold) {
    return quadratic_count({x, y}, {0.27334, 0.00642}, julia_iterations, threshold);
}

int mandelbrot_count(double x, double y, double threshold) {
    return quadratic_count({0, 0}, {x, y}, mandelbrot_iterations, threshold);
}

// z <- 2z/3 - 1/(3 z^2)
int newton3_count(double x, double y, double threshold) {
    return newton_count(x, y, newton3_iterations, threshold, [](Complex z) {
        const double h = magnitude_squared(z);
        // 1/z^2 equals conj(z)^2 / h^2, so one real divisor serves both components.
        const double d = 3 * h * h;
        return Complex{2 * z.x / 3 - (z.x * z.x - z.y * z.y) / d, 2 * z.y / 3 + 2 * z.x * z.y / d};
    });
}

// z <- 3z/4 - 1/(4 z^3)
int newton4_count(double x, double y, double threshold) {
    return newton_count(x, y, newton4_iterations, threshold, [](Complex z) {
        const double h = magnitude_squared(z);
        // Likewise 1/z^3 equals conj(z)^3 / h^3.
        const double d = 4 * h * h * h;
        return Complex{3 * z.x / 4 - z.x * (z.x * z.x - 3 * z.y * z.y) / d,
                       3 * z.y / 4 - z.y * (z.y * z.y - 3 * z.x * z.x) / d};
    });
}
