// The strand grid for tufts of 1e3, 1e4 and 1e5 hairs: its build time and memory a thread, and
// rays through it against the same rays testing every strand segment.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_table.h"
#include "fake_host.h"
#include "strand_files.h"
#include "strand_grid.h"
#include "strand_hits.h"
#include "tuft_strands.h"
#include "vector_arithmetic.h"

namespace {

// The number of per-thread records handed to the build; the rays later use only the first.
constexpr int threads = 3;
// Few segments a strand, so that 1e5 strands fit the grid's budget: at the finest grid each
// segment is entered in about a hundred cells.
constexpr long segments_a_strand = 3;
constexpr float radius = 0.016f; // the demo's hair

// Passes the tuft through memory as text, so the strands come from the same reader that parses a
// strand stream. The writing stream must be closed first, since only then are text and size final;
// the buffer is freed after the reading stream is closed.
std::vector<FileStrand> tuft_strands(long count) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    tuft::write_tuft(out, count, segments_a_strand);
    std::fclose(out);
    std::FILE* in = fmemopen(text, size, "r");
    std::vector<FileStrand> strands = read_strand_stream(in, "tuft");
    std::fclose(in);
    std::free(text);
    return strands;
}

// Owns a built grid together with its per-thread records. The constructor sets the radius and end
// flag, places the strands, and passes the resulting box to the build; the destructor hands each
// record back with the grid.
struct BuiltGrid {
    explicit BuiltGrid(const std::vector<FileStrand>& strands) : cells(threads) {
        grid.radius = radius;
        grid.radius2 = radius * radius;
        grid.end_flag = END_HALF_SPHERE;
        StrandBox box;
        place_strands(
            grid, strands, [](Vector3 p) { return p; }, box);
        // Pointers into the cells vector, which must therefore keep its size while they are in
        // use.
        std::vector<StrandCells*> heads;
        for (StrandCells& c : cells)
            heads.push_back(&c);
        build_strand_grid(heads.data(), threads, grid, box);
    }
    ~BuiltGrid() {
        // Counts down with a signed index so that the loop can end below 0; record 0 goes last.
        for (int t = threads - 1; t >= 0; --t)
            free_strand_record_data(cells[static_cast<std::size_t>(t)], grid);
    }
    // What the budget covers: the one cell table with its lists, and one thread's scratch.
    double table_bytes() const {
        double entries = 0;
        for (std::size_t c = 0; c < grid.total_cells; ++c)
            entries += grid.cells[c].count;
        // Worked out from element sizes, not measured. Each cell pays for its table entry, a
        // touched record, an unsigned and a byte; each list entry for two pointers and an int, 20
        // bytes where pointers take 8; each segment for one unsigned.
        return static_cast<double>(grid.total_cells) *
                   (sizeof(GridCell) + sizeof(TouchedCell) + sizeof(unsigned) + 1) +
               entries * (2 * sizeof(void*) + sizeof(int)) +
               static_cast<double>(grid.segment_total) * sizeof(unsigned);
    }
    double strand_bytes() const {
        double bytes = static_cast<double>(grid.count) * sizeof(Strand);
        // A strand of 3 segments counts 7 points, each with a one-byte end flag. The 2.0 keeps the
        // sum in double.
        for (std::size_t i = 0; i < grid.count; ++i)
            bytes += (2.0 * grid.strands[i].segments + 1) * (sizeof(Vector3) + 1);
        return bytes;
    }
    StrandGrid grid = {};
    std::vector<StrandCells> cells;
};

struct Ray {
    Vector3 from, to;
};

// From a sphere around the tuft through a point inside it, and on as far again.
std::vector<Ray> rays_through_the_tuft(int count) {
    // The fixed seed gives the same rays on each call with the same count.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1, 1);
    std::vector<Ray> rays;
    while (static_cast<int>(rays.size()) < count) {
        const Vector3 d = {unit(random), unit(random), unit(random)};
        // Keeps only points inside the unit ball, so that directions do not favour the corners of
        // the cube, and drops those within 0.1 of the centre. For example, (0.9, 0.9, 0) has a
        // squared length of 1.62 and is drawn again.
        if (dot(d, d) > 1 || dot(d, d) < 0.01f) continue;
        const Vector3 centre = {0, 0.75f, 0};
        const Vector3 from = centre + normalized_unless_zero(d) * 3;
        const Vector3 aim =
            centre + Vector3{unit(random) * 0.8f, unit(random) * 0.7f, unit(random) * 0.8f};
        // The aim is the midpoint of the ray, so the ray ends as far beyond it as it started
        // before it.
        rays.push_back({from, from + (aim - from) * 2});
    }
    return rays;
}

// Counts rays that hit, not segments, so the sum can be compared with that of
// hits_testing_every_segment over the same rays.
int hits_through_grid(BuiltGrid& built, const std::vector<Ray>& rays) {
    int hits = 0;
    for (const Ray& r : rays)
        hits += nearest_strand_hit(built.cells[0], built.grid, r.from, r.to, true).kind != 0;
    return hits;
}

int hits_testing_every_segment(const BuiltGrid& built, const std::vector<Ray>& rays) {
    int hits = 0;
    for (const Ray& r : rays) {
        bool hit = false;
        for (std::size_t i = 0; i < built.grid.count; ++i) {
            const Strand& s = built.grid.strands[i];
            for (int k = 0; k < s.segments; ++k) {
                float t;
                Vector3 n;
                // Segment k lies between points 2k and 2k + 1. The |= does not stop at the first
                // hit, so a ray pays for every segment whether it hits or not.
                hit |= intersect_tube(r.from, r.to, s.points[2 * k], s.points[2 * k + 1],
                                      s.end_flags[2 * k], s.end_flags[2 * k + 1],
                                      built.grid.radius2, t, n, true) != TUBE_MISS;
            }
        }
        hits += hit;
    }
    return hits;
}

// A megabyte is 2^20 bytes here.
std::string megabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", bytes / (1 << 20));
    return text;
}

} // namespace

int main() {
    bench_table::print_heading();
    for (long count : {1000L, 10000L, 100000L}) {
        const std::vector<FileStrand> strands = tuft_strands(count);
        const std::string of = std::to_string(count) + " strands";
        const int rounds = count >= 100000 ? 1 : 5;
        // The timed work covers the host reset, placing the strands, the build and the grid's
        // destruction. It is the only piece of work, so its median is element 0.
        const double build = bench_table::interleaved_medians({[&] {
                                                                  reset_fake_host();
                                                                  BuiltGrid built(strands);
                                                              }},
                                                              rounds)[0];
        reset_fake_host();
        BuiltGrid built(strands);
        bench_table::print_row("strand grid build, " + of, bench_table::time_text(build),
                               std::to_string(threads) + " threads", -1, -1, "-");
        bench_table::print_row("strand grid memory, " + of, megabytes(built.table_bytes()),
                               "strands: " + megabytes(built.strand_bytes()), -1, -1, "<= 256 MB");

        // The same rays both ways; every segment is tested for a few of them only.
        const std::vector<Ray> rays = rays_through_the_tuft(count >= 100000 ? 200 : 2000);
        // The first tenth of the rays, so both methods can be checked on identical ones.
        const std::vector<Ray> few(rays.begin(), rays.begin() + (count >= 100000 ? 20 : 200));
        int grid_hits = 0, every_hits = 0, few_grid_hits = 0;
        const std::vector<double> times = bench_table::interleaved_medians(
            {[&] { grid_hits = hits_through_grid(built, rays); },
             [&] { every_hits = hits_testing_every_segment(built, few); }},
            count >= 100000 ? 1 : 3);
        // An untimed pass over the few rays: grid_hits covers all of them and could not be
        // compared with every_hits.
        few_grid_hits = hits_through_grid(built, few);
        // The two timings cover different numbers of rays, such as 2000 and 200, so each is
        // divided by its own count before the ratio is taken.
        const double per_ray = times[0] / rays.size(), every_per_ray = times[1] / few.size();
        bench_table::print_row("ray through strand grid, " + of, bench_table::time_text(per_ray),
                               "every segment: " + bench_table::time_text(every_per_ray),
                               every_per_ray / per_ray, -1,
                               few_grid_hits == every_hits ? "same hits" : "HITS DIFFER");
        (void)grid_hits;
    }
    return 0;
}
