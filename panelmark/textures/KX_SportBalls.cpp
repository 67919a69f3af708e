// KX_SportBalls: one of four ball patterns over the base texture, from the placed (u, v) as
// longitude and latitude. The ball's radius and dimple count come from the latest instance init.
#include "KX_SportBalls.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "ball_patterns.h"
#include "export.h"
#include "smooth_fall.h"
#include "start_up_line.h"
#include "texture_placement.h"

namespace {

constexpr ShaderIdentity sport_balls{"KX_SportBalls", texture2d_shaders_module, "1.00"};

// One record for the library, replaced by every instance init (the instance initialised last sets
// it for all) while other instances may be rendering. A sequence lock publishes it whole: a reader
// that overlapped a replacement reads again, so it sees all of the old or all of the new record.
class PublishedBall {
  public:
    void publish(const SportBallsShared& ball) {
        std::lock_guard<std::mutex> hold(writer_);
        const unsigned odd = sequence_.load(std::memory_order_relaxed) + 1;
        sequence_.store(odd, std::memory_order_relaxed);
        // Release stores: the odd sequence is seen before any of the new fields.
        stitches_.store(ball.stitches, std::memory_order_release);
        quarter_stitches_.store(ball.quarter_stitches, std::memory_order_release);
        half_stitches_.store(ball.half_stitches, std::memory_order_release);
        ball_radius_.store(ball.ball_radius, std::memory_order_release);
        sequence_.store(odd + 1, std::memory_order_release);
    }

    SportBallsShared read() const {
        for (;;) {
            const unsigned before = sequence_.load(std::memory_order_acquire);
            // Acquire loads: the second look at the sequence comes after all four.
            const SportBallsShared ball{stitches_.load(std::memory_order_acquire),
                                        quarter_stitches_.load(std::memory_order_acquire),
                                        half_stitches_.load(std::memory_order_acquire),
                                        ball_radius_.load(std::memory_order_acquire)};
            if (before % 2 == 0 && sequence_.load(std::memory_order_relaxed) == before) return ball;
        }
    }

  private:
    std::mutex writer_;                 // instance inits of several instances at once take turns
    std::atomic<unsigned> sequence_{0}; // odd while a replacement is under way
    std::atomic<int> stitches_{0}, quarter_stitches_{0};
    std::atomic<float> half_stitches_{0}, ball_radius_{0};
};

PublishedBall shared_ball;

struct Sample {
    RenderState* state;
    const SportBallsParams* params;
    Vector3 coordinate;
    float theta, phi; // longitude and latitude

    int look(Tag texture, Color* colour) {
        return mi_lookup_color_texture(colour, state, texture, &coordinate);
    }
    Tag base() const { return params->placement.texture; }
    Tag seam() const { return params->pattern_texture ? params->pattern_texture : base(); }
};

int wave_seam_pattern(Sample& s, Color* result) {
    const float w = s.params->seam_width;
    const float d = wave_seam_distance(s.theta, s.phi);
    if (w <= d) {
        s.look(s.base(), result);
        result->a = 0;
        return 1;
    }
    Color seam{}, base{};
    s.look(s.seam(), &seam);
    s.look(s.base(), &base);
    const float t = smooth_fall(d, w / 2.0, w / 2.0);
    *result = Color{(1 - t) * base.r + t * seam.r, (1 - t) * base.g + t * seam.g,
                    (1 - t) * base.b + t * seam.b, t};
    return 1;
}

int grid_seam_pattern(Sample& s, const SportBallsShared& ball, Color* result) {
    const std::optional<float> d = grid_seam_distance(s.theta, s.phi, ball, s.params->seam_width);
    if (!d) {
        s.look(s.base(), result);
        return 1;
    }
    Color seam{};
    s.look(s.seam(), &seam);
    const double half_width = double(ball.ball_radius) * s.params->seam_width;
    *result = Color{seam.r, seam.g, seam.b, smooth_fall(*d, half_width / 2, half_width / 4)};
    return 1;
}

int dimple_pattern(Sample& s, const SportBallsShared& ball, Color* result) {
    const std::optional<float> alpha = dimple_alpha(s.theta, s.phi, ball);
    const int found = s.look(s.base(), result);
    if (!alpha) return found;
    result->a = *alpha;
    return 1;
}

// A direction on no face (only through rounding on a shared edge) shows the base texture.
int panel_pattern(Sample& s, const SportBallsShared& ball, Color* result) {
    const Panel panel = panel_at(ball_direction(s.theta, s.phi), ball.ball_radius);
    if (panel.kind == Panel::none) {
        s.look(s.base(), result);
        return 1;
    }
    s.look(panel.kind == Panel::pentagon ? s.seam() : s.base(), result);
    const double w = s.params->seam_width, e = panel.edge_distance;
    // A quarter-circle profile: 1 on the edge, 0 at distance w.
    if (e < w) result->a = float(1 - std::sqrt(1 - (e - w) * (e - w) / (w * w)));
    return 1;
}

} // namespace

SHADER_EXPORT void KX_SportBalls_init(RenderState* state, SportBallsParams* params,
                                      int* init_request) {
    if (params == nullptr) {
        start_up_shader(sport_balls, init_request, true);
        return;
    }
    Vector3 p{};
    mi_point_to_object(state, &p, &state->point);
    shared_ball.publish(
        sport_balls_shared(params->stitch_count, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z)));
}

SHADER_EXPORT void KX_SportBalls_exit(RenderState*, SportBallsParams*) {}

SHADER_EXPORT int KX_SportBalls(Color* result, RenderState* state, SportBallsParams* params) {
    const std::optional<PlacedCoordinate> placed = place_texture(result, state, &params->placement);
    if (!placed) return 0;
    Sample s{state, params, look_up_coordinate(state, *placed), float(placed->u * 6.28318530718),
             float((placed->v - 0.5) * 3.141592653589793)};
    const SportBallsShared ball = shared_ball.read();
    if (params->wave_seam) return wave_seam_pattern(s, result);
    if (params->grid_seam) return grid_seam_pattern(s, ball, result);
    if (params->dimples) return dimple_pattern(s, ball, result);
    if (params->panels) return panel_pattern(s, ball, result);
    // No pattern: the base texture as it is.
    return s.look(s.base(), result);
}
