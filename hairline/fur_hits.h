// The hairs one ray segment meets, nearest first, and their front-to-back compositing.
#pragma once

#include <cstdint>
#include <functional>

#include "basic_types.h"

struct FurHair;

enum FurHitKind : int16_t {
    FUR_HIT_EMPTY = 0,
    FUR_HIT_JOINT = 1,   // through the disc between a segment and the next: not composited
    FUR_HIT_SURFACE = 2, // the cone's side, or the disc at the tip of the last segment
};

struct FurHit {
    Color base_color, diffuse_color, specular_color; // diffuse with the tip-colour gradient
    Vector3 point, normal; // the normal is unit and outward
    Vector3 axis;          // unit, from the segment's first to its second point
    float distance;        // from the ray's origin
    float alpha;
    float t; // fraction of the hair's length from the root
    Color lit_color;
    FurHair* hair;
    int16_t segment;
    int16_t kind; // a FurHitKind
};

inline constexpr int fur_hit_capacity = 50;
inline constexpr float fur_empty_hit_distance = 10000;

struct FurHitList {
    FurHit entries[fur_hit_capacity];
    int count;
};

// No entries. The entries beyond the count are not read; each is emptied (at the far distance)
// when the list first takes it, so a call clears only what it uses.
void clear_fur_hits(FurHitList* list);

// Whether the list already holds a hit of this hair segment.
bool fur_hits_hold(const FurHitList& list, const FurHair* hair, int segment);

// Makes room for a hit at distance in order and returns its slot, or none when it lies beyond a
// full list; on a full list the farthest entry falls off. The slot still holds what was there
// before (its distance that of the entry now after it, or the far distance at the end).
FurHit* make_room_for_hit(FurHitList* list, float distance);

// The fur's coverage: twice the alpha of every surface entry, summed.
float fur_coverage(const FurHitList& list);

// Composites the surface entries front to back over the colour behind (result as it comes in),
// each lit once by light(hit); when coverage reaches threshold the fur is opaque and the lit
// entries repeat until almost nothing is transmitted. The result's alpha combines the coverage
// with the alpha behind.
void composite_fur_hits(FurHitList* list, float coverage, float threshold, Color* result,
                        const std::function<Color(const FurHit&)>& light);
