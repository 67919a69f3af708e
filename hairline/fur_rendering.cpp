// furVol's rendering: the hairs a transparent or refraction ray segment meets, lit and
// composited over what lies behind; the opacity a light ray collects through the fur; the fur's
// shadow on shadow rays.
#include <algorithm>
#include <cmath>

#include "KX_FurVol.h"
#include "fur_grid.h"
#include "fur_cone.h"
#include "fur_hits.h"
#include "fur_lighting.h"
#include "fur_profile.h"
#include "vector_arithmetic.h"

namespace {

constexpr float thin_limit = 1e-8f;      // radii, lengths and heights below this draw nothing
constexpr float widest_narrowing = 0.99f; // a segment narrows toward its tip by at least 1 %

// Whether cell `index` holds the hit point. The box holds the hairs' surfaces (it is widened by
// the largest radius); a hit that rounding puts just beyond one of its faces is held by the cell
// on that face.
bool inside_cell(const FurInstance& instance, int index, Vector3 p) {
    const FurCell& cell = instance.cells[index];
    const int r = instance.resolution;
    const int coordinate[3] = {index / (r * r), (index / r) % r, index % r};
    const float point[3] = {p.x, p.y, p.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (coordinate[axis] > 0 && point[axis] < cell.center[axis] - instance.half_cell[axis])
            return false;
        // A flat axis has all its points in the cells of coordinate 0.
        const bool outermost =
            coordinate[axis] == instance.last_cell || instance.cell_size[axis] == 0;
        if (!outermost && point[axis] > cell.center[axis] + instance.half_cell[axis]) {
            return false;
        }
    }
    return true;
}

// Segment j of hair h as a cone, or false when it is too thin or too short to draw.
bool hair_segment_cone(const FurCall& call, int h, int j, HairCone* cone) {
    const FurInstance& instance = *call.instance;
    const FurVolParams& p = call.copy;
    const FurHair& hair = instance.hairs[h];
    float root = p.root_radius, tip = p.tip_radius;
    if (p.thickness_texture > 0 && instance.thickness_scale) {
        root *= instance.thickness_scale[h];
        tip *= instance.thickness_scale[h];
    }
    if (root < thin_limit) return false;
    if (tip / root > widest_narrowing) tip = widest_narrowing * root;
    const Vector3 first = hair.points[j], second = hair.points[j + 1];
    const Vector3 d = second - first;
    const float l = length(d);
    if (l < thin_limit) return false;
    const bool last = j == hair.segment_count - 1;
    const float t0 = hair.length_params[j];
    const float t1 = last ? 1 : hair.length_params[j + 1];
    const float r0 = width_profile(root, tip, p.profile_exponent, t0);
    float r1 = width_profile(root, tip, p.profile_exponent, t1);
    if (r0 < thin_limit) return false;
    if (r1 / r0 > widest_narrowing) r1 = widest_narrowing * r0;
    const float k = r0 / (r0 - r1);
    const float height = length(k * d);
    if (height < thin_limit) return false;
    cone->apex = first + k * d;
    cone->axis = d * (1 / l);
    cone->toward_root = -cone->axis;
    cone->first = first;
    cone->second = second;
    cone->half_angle = std::atan(r0 / height);
    cone->end_radius = r1;
    cone->last = last;
    cone->hair_length = hair.length;
    cone->t0 = t0;
    return true;
}

// A surface hit with every field; a joint with what keeps the order; in accumulation only what
// tells that the segment has been met.
void record_hit(const FurCall& call, FurHit* slot, int h, int j, int kind, const ConeHit& found,
                const HairCone& cone, bool accumulating) {
    FurHair* hair = &call.instance->hairs[h];
    slot->hair = hair;
    slot->segment = static_cast<int16_t>(j);
    if (accumulating) return;
    slot->alpha = found.alpha;
    slot->kind = static_cast<int16_t>(kind);
    if (kind != FUR_HIT_SURFACE) return;
    slot->base_color = hair->base_color;
    slot->specular_color = hair->specular_color;
    slot->diffuse_color = hair->diffuse_color;
    if (call.copy.tip_color_texture > 0 && call.instance->tip_colors) {
        const Color& tip = call.instance->tip_colors[h];
        const float e = call.copy.gradient_exponent;
        slot->diffuse_color.r = width_profile(hair->diffuse_color.r, tip.r, e, found.t);
        slot->diffuse_color.g = width_profile(hair->diffuse_color.g, tip.g, e, found.t);
        slot->diffuse_color.b = width_profile(hair->diffuse_color.b, tip.b, e, found.t);
    }
    slot->point = found.point;
    slot->normal = found.normal;
    slot->axis = cone.axis;
    slot->distance = found.distance;
    slot->t = found.t;
}

void composite(FurCall& call, FurHitList* hits, float coverage) {
    composite_fur_hits(hits, coverage, call.copy.coverage_threshold, call.result,
                       [&](const FurHit& hit) {
                           if (call.copy.unlit) return hit.diffuse_color;
                           RenderState copy = *call.state;
                           call.record->mode = FUR_SHADOW_ACCUMULATION;
                           const Color lit = light_hair_hit(call, &copy, hit);
                           call.record->mode = FUR_NORMAL;
                           return lit;
                       });
}

// The hairs the segment from origin to end meets, cell by cell, nearest cells first. In
// accumulation their opacity adds up in the record (the walk's order, ending at 1); otherwise
// the nearest hits are lit and composited once the coverage reaches the threshold or the cells
// run out.
void search_hairs(FurCall& call, bool accumulating) {
    FurInstance& instance = *call.instance;
    const FurVolParams& p = call.copy;
    const Vector3 direction = normalized_unless_zero(call.state->direction);
    // This thread's lists: nothing below calls the renderer while they are in use, so a furVol
    // that the lighting after the search starts on this thread finds them free.
    FurSearchLists* lists = fur_search_lists(&instance, call.state);
    if (!lists) return;
    int* cells = lists->cells;
    FurCellOrder* order = lists->order;
    const int cell_count = fur_grid_walk(&instance, nullptr, 0, call.origin, call.end, 0, cells);
    call.record->opacity = 0;
    if (cell_count <= 0) return;
    for (int c = 0; c < cell_count; ++c) {
        const FurCell& cell = instance.cells[cells[c]];
        const Vector3 centre = {cell.center[0], cell.center[1], cell.center[2]};
        const Vector3 d = centre - call.origin;
        order[c] = {cells[c], dot(d, d)};
    }
    if (!accumulating) {
        std::stable_sort(
            order, order + cell_count,
            [](const FurCellOrder& a, const FurCellOrder& b) { return a.key < b.key; });
    }

    FurHitList hits;
    clear_fur_hits(&hits);
    bool found_surface = false;
    float coverage = 0;
    const int mode = accumulating ? FUR_SHADOW_ACCUMULATION : FUR_NORMAL;
    for (int c = 0; c < cell_count; ++c) {
        const int index = order[c].index;
        const FurCell& cell = instance.cells[index];
        for (int e = 0; e < cell.entry_count; ++e) {
            const int h = cell.hair_indices[e], j = cell.segment_indices[e];
            const FurHair& hair = instance.hairs[h];
            if (instance.keep && instance.keep[h] == 0) continue;
            if (hair.length < thin_limit || fur_hits_hold(hits, &hair, j)) continue;
            HairCone cone;
            if (!hair_segment_cone(call, h, j, &cone)) continue;
            ConeHit found;
            const int kind =
                intersect_hair_cone(call.origin, call.end, direction, cone, p, mode, &found);
            if (kind == FUR_HIT_EMPTY) continue;
            // A hit outside this cell is found by the cell that holds it.
            if (!inside_cell(instance, index, found.point)) continue;
            if (accumulating) {
                call.record->opacity += p.shadow_density * found.alpha;
                if (call.record->opacity >= 1) {
                    call.record->opacity = 1;
                    return;
                }
            }
            FurHit* slot = make_room_for_hit(&hits, found.distance);
            if (!slot) continue;
            record_hit(call, slot, h, j, kind, found, cone, accumulating);
            if (kind == FUR_HIT_SURFACE && !accumulating) found_surface = true;
        }
        if (!accumulating) {
            coverage = fur_coverage(hits);
            if (found_surface && coverage >= p.coverage_threshold) break;
        }
    }
    if (!accumulating && found_surface) composite(call, &hits, coverage);
}

} // namespace

int render_fur(FurCall& call) {
    const int ray_type = call.state->ray_type;
    const int mode = call.record->mode;
    if (ray_type != RAY_TRANSPARENT && ray_type != RAY_REFRACT && ray_type != RAY_LIGHT &&
        ray_type != RAY_SHADOW) {
        return 1;
    }
    if (ray_type == RAY_SHADOW && mode != FUR_NORMAL) return 1;
    if (ray_type == RAY_LIGHT && mode != FUR_SHADOW_ACCUMULATION) return 1;
    if (ray_type == RAY_SHADOW) {
        attenuate_fur_shadow(call);
        return 1;
    }
    search_hairs(call, mode == FUR_SHADOW_ACCUMULATION);
    return 1;
}
