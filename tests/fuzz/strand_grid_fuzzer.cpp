// Strand files from outside, through to the grid: whatever the points, the grid is built within
// its budget or refused, rays through it find only tubes of the grid, and everything is freed.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_messages.h"
#include "strand_files.h"
#include "strand_grid.h"
#include "strand_hits.h"
#include "vector_arithmetic.h"

extern "C" void mi_error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    format_and_drop(format, arguments);
    va_end(arguments);
}

extern "C" void* mi_mem_int_allocate(const char*, int, int size) {
    return size < 0 ? nullptr : std::calloc(1, static_cast<std::size_t>(size));
}

extern "C" void mi_mem_int_release(const char*, int, void* block) {
    std::free(block);
}

namespace {

// Small enough that a fuzzed grid is built in a moment.
constexpr std::size_t fuzzed_budget = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // The first byte chooses the radius and the end type; the rest is the file.
    const float radius = 0.001f * static_cast<float>(1 + data[0] % 128);
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data + 1), size - 1, "r");
    if (file == nullptr)
        return 0;
    const std::vector<FileStrand> strands = read_strand_stream(file, "fuzzed.1.kxh");
    std::fclose(file);

    StrandGrid grid = {};
    grid.radius = radius;
    grid.radius2 = radius * radius;
    grid.end_flag = data[0] & 128 ? END_FLAT : END_HALF_SPHERE;
    StrandBox box;
    if (!place_strands(grid, strands, [](Vector3 p) { return p; }, box))
        return 0;
    StrandCells cells[2] = {};
    StrandCells* threads[2] = {&cells[0], &cells[1]};
    build_strand_grid(threads, 2, grid, box, fuzzed_budget);
    // Rays from the corners of the box through its centre, and along each strand's first segment.
    const Vector3 centre = (box.min + box.max) * 0.5f;
    nearest_strand_hit(cells[1], grid, box.min, box.max, true);
    nearest_strand_hit(cells[1], grid, box.max, centre, false);
    for (std::size_t i = 0; i < grid.count && i < 8; ++i)
        if (grid.strands[i].segments > 0)
            nearest_strand_hit(cells[0], grid, grid.strands[i].points[0],
                               grid.strands[i].points[1], i % 2 == 0);
    free_strand_record_data(cells[1], grid);
    free_strand_record_data(cells[0], grid);
    return 0;
}
