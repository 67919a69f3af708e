// Samples per pixel, in the generation this file is compiled for (it is built once per
// generation): the first at the pixel's centre, the others spread evenly over the pixel; the
// depth, label and normal buffers, taken from the first, and what output shaders make of them do
// not change with the count; a render repeats bit for bit at any thread count.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "fixture.h"
#include "renderer.h"

using namespace stand_in;
using test_support::provided;
using test_support::scene;

namespace {

struct RasterPosition {
    double x, y;
};
std::vector<RasterPosition> eye_positions;

int recording_card(Color* result, RenderState* state, void*) {
    if (state->ray_type == RAY_EYE) eye_positions.push_back({state->raster_x, state->raster_y});
    *result = Color{1, 1, 1, 1};
    return 1;
}

double random_number() {
#if SHADER_INTERFACE_NEWER
    return mi_drand48();
#else
    return mi_random();
#endif
}

// Grey by where the sample fell and by a random number, so both show in the picture.
int speckled(Color* result, RenderState* state, void*) {
    const float shade = static_cast<float>(0.5 * state->normal.z + 0.5 * random_number());
    *result = Color{shade, static_cast<float>(state->raster_x - std::floor(state->raster_x)),
                    static_cast<float>(state->raster_y - std::floor(state->raster_y)), 1};
    return 1;
}

// Sums the depth and label buffers, as an outline shader reads them.
double output_sum = 0;
int summing_output(OutputState* state, void*) {
    output_sum = 0;
    for (int y = 0; y < state->y_resolution; ++y)
        for (int x = 0; x < state->x_resolution; ++x) {
            float depth = 0;
            unsigned label = 0;
            mi_img_get_depth(state->depth_buffer, &depth, x, y);
            mi_img_get_label(state->label_buffer, &label, x, y);
            output_sum += depth * 1000 + label;
        }
    return 1;
}

std::string one_card(int samples) {
    return std::string(R"({"generation": ")") + test_support::generation + R"(",
      "camera": {"resolution": [1, 1]}, "options": {"threads": 1, "samples": )" +
           std::to_string(samples) + R"(},
      "shaders": {"m": {"shader": "card"}},
      "objects": [{"name": "card", "shape": "quad", "material": "m",
                   "corners": [[-1, -1, -1], [1, -1, -1], [1, 1, -1], [-1, 1, -1]]}]})";
}

// Two spheres at different depths and labels, their edges across many pixels.
std::string two_spheres(int samples, int threads) {
    return std::string(R"({"generation": ")") + test_support::generation + R"(",
      "camera": {"resolution": [24, 16]},
      "options": {"threads": )" +
           std::to_string(threads) + R"(, "samples": )" + std::to_string(samples) + R"(, "seed": 5},
      "shaders": {"m": {"shader": "speckled"}, "sum": {"shader": "sum"}},
      "output": ["sum"],
      "objects": [
        {"name": "near", "shape": "sphere", "center": [-0.6, 0, -4], "radius": 0.9,
         "material": "m", "label": 3},
        {"name": "far", "shape": "sphere", "center": [0.7, 0.2, -6], "radius": 1.4,
         "material": "m", "label": 7}]})";
}

struct Render {
    std::vector<Color> color;
    std::vector<float> depth;
    std::vector<unsigned> label;
    std::vector<Vector3> normal;
    double output_sum = 0;
};

Render render_two_spheres(int samples, int threads) {
    Session session;
    session.provide_shader("speckled", provided(speckled));
    session.provide_shader("sum", provided(summing_output));
    session.load(scene(two_spheres(samples, threads)));
    session.init();
    session.render(1);
    EXPECT_TRUE(session.run_output_shaders().empty());
    Render r;
    r.output_sum = output_sum;
    const FrameBuffers& b = session.buffers();
    for (int y = 0; y < b.color.height(); ++y)
        for (int x = 0; x < b.color.width(); ++x) {
            r.color.emplace_back();
            r.depth.emplace_back();
            r.label.emplace_back();
            r.normal.emplace_back();
            b.color.get(x, y, r.color.back());
            b.depth.get(x, y, r.depth.back());
            b.label.get(x, y, r.label.back());
            b.normal.get(x, y, r.normal.back());
        }
    session.exit();
    return r;
}

bool same_bits(const std::vector<Color>& a, const std::vector<Color>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Color)) == 0;
}

} // namespace

TEST(AntiAliasing, TheFirstSampleIsThePixelCentreAndTheOthersSpreadEvenly) {
    for (int samples : {1, 4, 9, 16, 64}) {
        SCOPED_TRACE(samples);
        eye_positions.clear();
        Session session;
        session.provide_shader("card", provided(recording_card));
        session.load(scene(one_card(samples)));
        session.init();
        session.render(1);
        session.exit();
        ASSERT_EQ(eye_positions.size(), static_cast<size_t>(samples));
        EXPECT_EQ(eye_positions[0].x, 0.5);
        EXPECT_EQ(eye_positions[0].y, 0.5);
        // Evenly spread: no two closer than 0.6 / sqrt(N) (random points come far closer), and
        // each quarter of the pixel holds a quarter of them, give or take two (the centre
        // counts in one quarter, whichever way the pattern is turned).
        double closest = 2;
        int quarters[2][2] = {};
        for (size_t i = 0; i < eye_positions.size(); ++i) {
            const RasterPosition p = eye_positions[i];
            EXPECT_TRUE(p.x >= 0 && p.x < 1 && p.y >= 0 && p.y < 1) << p.x << ", " << p.y;
            ++quarters[p.x >= 0.5][p.y >= 0.5];
            for (size_t j = 0; j < i; ++j)
                closest = std::min(closest, std::hypot(p.x - eye_positions[j].x,
                                                       p.y - eye_positions[j].y));
        }
        if (samples > 1) {
            EXPECT_GE(closest, 0.6 / std::sqrt(samples));
        }
        if (samples % 4 == 0) {
            for (auto& row : quarters) {
                for (int count : row) EXPECT_LE(std::abs(count - samples / 4), 2);
            }
        }
    }
}

TEST(AntiAliasing, ARenderRepeatsBitForBitAtAnyThreadCount) {
    const Render one = render_two_spheres(8, 1);
    for (int threads : {2, 5}) {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(same_bits(render_two_spheres(8, threads).color, one.color));
    }
}

TEST(AntiAliasing, TheBuffersOfTheFirstSampleAndTheOutputShadersDoNotChangeWithTheCount) {
    const Render single = render_two_spheres(1, 2);
    EXPECT_GT(single.output_sum, 0);
    for (int samples : {4, 9}) {
        SCOPED_TRACE(samples);
        const Render many = render_two_spheres(samples, 2);
        EXPECT_EQ(many.depth, single.depth);
        EXPECT_EQ(many.label, single.label);
        ASSERT_EQ(many.normal.size(), single.normal.size());
        EXPECT_EQ(std::memcmp(many.normal.data(), single.normal.data(),
                              many.normal.size() * sizeof(Vector3)),
                  0);
        EXPECT_EQ(many.output_sum, single.output_sum);
        EXPECT_FALSE(same_bits(many.color, single.color)); // the samples did average
    }
}
