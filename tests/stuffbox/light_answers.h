// The renderer functions that Stuffbox's shaders call beyond those of the base material's steps,
// answered as the test sets: lights by tag, object space as a shift, noise, memory and messages.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "records.h"

struct LightAnswer {
    Color color = {1, 1, 1, 1};
    Vector3 direction = {0, 0, 1}; // towards the light
    float cosine = 1;
};

struct StuffboxAnswers {
    std::map<Tag, LightAnswer> lights; // a tag not here does not arrive
    std::vector<Tag> traced_lights;    // in the order asked
    Vector3 object_offset = {0, 0, 0}; // object space = internal space + offset
    std::function<double(Vector3)> noise = [](Vector3) { return 0.5; };
    std::vector<Vector3> noise_points;
    float blinn = 0;
    int blocks_allocated = 0, blocks_released = 0;
    std::vector<std::string> info_lines;
};

extern StuffboxAnswers answers;

void reset_answers();

// The fixtures' colour checks name their argument several times: shade once.
#define EXPECT_RGB_OF(expression, R, G, B)                                                         \
    do {                                                                                           \
        const Color shaded_ = (expression);                                                        \
        EXPECT_RGB(shaded_, R, G, B);                                                              \
    } while (0)
#define EXPECT_RGBA_OF(expression, R, G, B, A)                                                     \
    do {                                                                                           \
        const Color shaded_ = (expression);                                                        \
        EXPECT_RGBA(shaded_, R, G, B, A);                                                          \
    } while (0)
