// The grid walk: a line is clipped to the fur's box and followed from cell to cell across faces.
#include "fur_grid.h"

#include <algorithm>
#include <cmath>

#include "fur_memory.h"

namespace {

constexpr double shortest_line = 1e-8;
// Cells per axis are at most this many, so a walk lists at most 3 x this many cells.
constexpr int most_cells_per_axis = 100;
constexpr int longest_walk = 3 * most_cells_per_axis;

int sign_of(double v) {
    return (v > 0) - (v < 0);
}

// Whether the line leaves the cell through its face across axis a before the one across axis b:
// the line reaches the far corner's plane of a first. Both components of d are non-zero.
bool leaves_across_first(int a, int b, const double corner[3], const double s[3],
                         const double d[3]) {
    return (corner[a] - s[a]) * sign_of(d[a]) * std::fabs(d[b]) <=
           (corner[b] - s[b]) * sign_of(d[b]) * std::fabs(d[a]);
}

void report_full_cell(FurInstance* instance) {
    if (instance->full_cell_reported) return;
    instance->full_cell_reported = 1;
    mi_warning("furVol: a grid cell of fur %d holds %d hair segments, as many as a cell can; the "
               "segments beyond them are left out there (a larger grid_resolution spreads them)\n",
               instance->id, fur_cell_capacity);
}

void report_no_memory(FurInstance* instance) {
    if (instance->cell_memory_reported) return;
    instance->cell_memory_reported = 1;
    mi_warning("furVol: no memory for the grid cells of fur %d; hair segments are left out\n",
               instance->id);
}

// Room for `room` entries in one of a cell's arrays, which holds n; an array that an earlier try
// made before its partner failed is kept.
template <class T> bool make_room(T*& block, int n, std::size_t room) {
    if (block && n == 0) return true;
    T* grown = block ? fur_grow(block, static_cast<std::size_t>(n), room) : fur_allocate<T>(room);
    if (!grown) return false;
    block = grown;
    return true;
}

// Appends (hair, segment) to the cell unless it is there or the cell is full. The build enters
// one segment at a time, so a pair already in the cell is its last entry.
void enter(FurInstance* instance, FurCell& cell, int hair, int segment) {
    const int n = cell.entry_count;
    if (n > 0 && cell.hair_indices[n - 1] == hair && cell.segment_indices[n - 1] == segment)
        return;
    if (n >= fur_cell_capacity) {
        report_full_cell(instance);
        return;
    }
    if (n % fur_cell_growth == 0) {
        const std::size_t room = static_cast<std::size_t>(n) + fur_cell_growth;
        if (!make_room(cell.hair_indices, n, room) || !make_room(cell.segment_indices, n, room)) {
            report_no_memory(instance);
            return;
        }
    }
    cell.hair_indices[n] = hair;
    cell.segment_indices[n] = static_cast<int16_t>(segment);
    cell.entry_count = n + 1;
}

} // namespace

bool fur_hair_kept(const FurInstance* instance, int i) {
    return instance->hairs[i].segment_count >= 1 && (!instance->keep || instance->keep[i] != 0);
}

int clip_to_grid_box(const double s[3], const double e[3], const double lo[3], const double hi[3],
                     double point[3], double* distance) {
    double d[3] = {e[0] - s[0], e[1] - s[1], e[2] - s[2]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(length >= shortest_line)) return 4;
    for (double& c : d)
        c /= length;
    double plane[3] = {};
    bool outside[3] = {};
    for (int a = 0; a < 3; ++a) {
        if (s[a] < lo[a]) plane[a] = lo[a], outside[a] = true;
        else if (s[a] > hi[a]) plane[a] = hi[a], outside[a] = true;
    }
    if (!outside[0] && !outside[1] && !outside[2]) return 2;
    double t[3];
    for (int a = 0; a < 3; ++a)
        t[a] = outside[a] && d[a] != 0 ? (plane[a] - s[a]) / d[a] : -1;
    int k = 0;
    for (int a = 1; a < 3; ++a)
        if (t[a] > t[k]) k = a;
    if (t[k] < 0) return 3;
    for (int a = 0; a < 3; ++a) {
        point[a] = a == k ? plane[a] : s[a] + t[k] * d[a];
        if (a != k && (point[a] < lo[a] || point[a] > hi[a])) return 4;
    }
    *distance = t[k];
    return t[k] >= length ? 1 : 0;
}

void point_to_cell(const FurInstance* instance, const double p[3], int16_t cell[3]) {
    for (int a = 0; a < 3; ++a) {
        double v = 0;
        if (instance->cell_size[a] != 0) v = std::trunc((p[a] - instance->box_min[a]) /
                                                        instance->cell_size[a]);
        // Clamped before the conversion, so that no point outside the box (or not a number)
        // names a cell beyond the grid.
        if (!(v >= 0)) v = 0;
        cell[a] = static_cast<int16_t>(std::min<double>(v, instance->last_cell));
    }
}

int walk_cells(const double s[3], const double e[3], const FurInstance* instance,
               const int16_t start[3], const int16_t low[3], const int16_t high[3],
               int16_t (*list)[3]) {
    const double d[3] = {e[0] - s[0], e[1] - s[1], e[2] - s[2]};
    int moving[3];
    int moving_count = 0;
    for (int a = 0; a < 3; ++a)
        if (d[a] != 0) moving[moving_count++] = a;
    const int room = 3 * instance->resolution;
    int cell[3] = {start[0], start[1], start[2]};
    int count = 0;
    while (count < room) {
        for (int a = 0; a < 3; ++a)
            if (cell[a] < low[a] || cell[a] > high[a]) return count;
        for (int a = 0; a < 3; ++a)
            list[count][a] = static_cast<int16_t>(cell[a] + 1);
        ++count;
        if (moving_count == 0) return count;
        int axis = moving[0];
        if (moving_count > 1) {
            double corner[3];
            for (int a = 0; a < 3; ++a) {
                const double centre =
                    instance->box_min[a] + instance->cell_size[a] * (cell[a] + 0.5);
                corner[a] = centre + (d[a] > 0 ? 1 : -1) * instance->half_cell[a];
            }
            for (int m = 1; m < moving_count; ++m)
                if (!leaves_across_first(axis, moving[m], corner, s, d)) axis = moving[m];
        }
        cell[axis] += sign_of(d[axis]);
    }
    return count;
}

int fur_grid_walk(FurInstance* instance, const FurHair* hair, int hair_index, Vector3 start,
                  Vector3 end, int segment_index, int* cell_list) {
    const double s[3] = {start.x, start.y, start.z};
    const double e[3] = {end.x, end.y, end.z};
    double entry[3];
    double distance = 0;
    const int code = clip_to_grid_box(s, e, instance->box_min, instance->box_max, entry, &distance);
    if (code != 0 && code != 2) return 0;
    int16_t first[3];
    point_to_cell(instance, code == 2 ? s : entry, first);
    int16_t low[3] = {0, 0, 0};
    const int16_t last = static_cast<int16_t>(instance->last_cell);
    int16_t high[3] = {last, last, last};
    bool end_inside = true;
    for (int a = 0; a < 3; ++a)
        end_inside = end_inside && e[a] > instance->box_min[a] && e[a] < instance->box_max[a];
    if (end_inside) {
        int16_t final_cell[3];
        point_to_cell(instance, e, final_cell);
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(first[a], final_cell[a]);
            high[a] = std::max(first[a], final_cell[a]);
        }
    }
    int16_t walked[longest_walk][3];
    const int count = walk_cells(s, e, instance, first, low, high, walked);
    const int r = instance->resolution;
    int listed = 0;
    for (int k = 0; k < count; ++k) {
        const int index = ((walked[k][0] - 1) * r + (walked[k][1] - 1)) * r + (walked[k][2] - 1);
        if (hair) enter(instance, instance->cells[index], hair_index, segment_index);
        else if (listed < fur_cell_capacity) cell_list[listed++] = index;
    }
    return listed;
}
