#include "fur_hits.h"

#include <algorithm>

#include "vector_arithmetic.h"

namespace {

// Below this transmission nothing behind the hits shows any more.
constexpr float fur_transmission_floor = 0.01f;

// What compositing and coverage use of a surface entry's alpha.
float effective_opacity(const FurHit& hit) {
    // An alpha of 0.5 already counts as fully opaque; larger values give more than 1, which
    // composite_step cuts back.
    return 2 * hit.alpha;
}

// One front-to-back step through entry hit of colour lit, with transmission *left.
void composite_step(const FurHit& hit, const Color& lit, float* left, Color* accumulated) {
    float weight = *left * effective_opacity(hit);
    *left -= weight;
    // With left 1 and alpha 0.75 the weight is 1.5 and left becomes -0.5; adding that back gives
    // weight 1. The negative left then ends the caller's loops.
    if (*left < 0) weight += *left;
    add_scaled_rgb(accumulated, lit, weight);
}

// An entry of no hair, kind FUR_HIT_EMPTY and alpha 0, at the far distance.
FurHit empty_hit() {
    FurHit hit{};
    hit.distance = fur_empty_hit_distance;
    hit.segment = -1;
    return hit;
}

} // namespace

void clear_fur_hits(FurHitList* list) {
    list->count = 0;
}

bool fur_hits_hold(const FurHitList& list, const FurHair* hair, int segment) {
    for (int k = 0; k < list.count; ++k) {
        if (list.entries[k].hair == hair && list.entries[k].segment == segment) return true;
    }
    return false;
}

FurHit* make_room_for_hit(FurHitList* list, float distance) {
    int slot = 0;
    while (slot < list->count && !(list->entries[slot].distance > distance))
        ++slot;
    if (slot == fur_hit_capacity) return nullptr;
    // Entries beyond the count are never read, so the list clears each one as it first takes it.
    if (slot == list->count) list->entries[slot] = empty_hit();
    const int moved_end = std::min(list->count, fur_hit_capacity - 1);
    for (int k = moved_end; k > slot; --k)
        list->entries[k] = list->entries[k - 1];
    list->count = std::min(list->count + 1, fur_hit_capacity);
    return &list->entries[slot];
}

float fur_coverage(const FurHitList& list) {
    float coverage = 0;
    for (int k = 0; k < list.count; ++k) {
        if (list.entries[k].kind == FUR_HIT_SURFACE) coverage += effective_opacity(list.entries[k]);
    }
    return coverage;
}

void composite_fur_hits(FurHitList* list, float coverage, float threshold, Color* result,
                        const std::function<Color(const FurHit&)>& light) {
    Color accumulated = {0, 0, 0, 0};
    float left = 1;
    for (int k = 0; k < list->count && left >= fur_transmission_floor; ++k) {
        FurHit& hit = list->entries[k];
        if (hit.kind != FUR_HIT_SURFACE) continue;
        hit.lit_color = light(hit);
        composite_step(hit, hit.lit_color, &left, &accumulated);
    }
    if (coverage < threshold) {
        if (left >= fur_transmission_floor) add_scaled_rgb(&accumulated, *result, left);
    } else {
        // Opaque fur: nothing behind shows; the lit hits fill what they left.
        while (left > fur_transmission_floor) {
            const float before = left;
            for (int k = 0; k < list->count && left >= fur_transmission_floor; ++k) {
                // Each surface entry is lit by now: had the first pass stopped early, left would
                // be below the floor and this loop would not run.
                const FurHit& hit = list->entries[k];
                if (hit.kind == FUR_HIT_SURFACE) composite_step(hit, hit.lit_color, &left, &accumulated);
            }
            // Without surface entries of non-zero alpha a pass changes nothing and would repeat
            // forever.
            if (left == before) break;
        }
    }
    const float cover = std::clamp(coverage, 0.0f, 1.0f);
    result->r = std::min(accumulated.r, 1.0f);
    result->g = std::min(accumulated.g, 1.0f);
    result->b = std::min(accumulated.b, 1.0f);
    result->a = result->a + (1 - result->a) * cover;
}
