// The fixtures' colour checks name their argument several times: these shade once.
#pragma once

#include "shading_fixtures.h"

// The do/while (0) makes the expansion a single statement that takes the caller's semicolon, and
// its block keeps shaded_ local, so a test can use the macro repeatedly.
#define EXPECT_RGB_OF(expression, R, G, B)                                                         \
    do {                                                                                           \
        const Color shaded_ = (expression);                                                        \
        EXPECT_RGB(shaded_, R, G, B);                                                              \
    } while (0)
// Single evaluation matters where shading has side effects: RefMatTest expects exactly one
// trace_transparent call after one shade().
#define EXPECT_RGBA_OF(expression, R, G, B, A)                                                     \
    do {                                                                                           \
        const Color shaded_ = (expression);                                                        \
        EXPECT_RGBA(shaded_, R, G, B, A);                                                          \
    } while (0)
