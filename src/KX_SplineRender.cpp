// SplineRenderMat and SplineRenderVol: the strands of a strand file drawn as round tubes of one
// thickness inside a container object.

#include <cstdint>
#include <string>
#include <vector>

#include "accessors.h"
#include "container_framework.h"
#include "export.h"
#include "KX_SplineRender.h"
#include "renderer.h"
#include "start_up_line.h"
#include "strand_files.h"
#include "strand_grid.h"
#include "strand_hits.h"
#include "vector_arithmetic.h"

namespace {

// The shader's own fields, read through the parameter rule into a local copy.
struct SplineRenderSettings {
    SPLINE_RENDER_FIELDS(DECLARE_FIELD)
};

SplineRenderSettings copy_spline_render_params(RenderState* state,
                                               const SplineRenderParams* params) {
    SplineRenderSettings copy;
    SPLINE_RENDER_FIELDS(COPY_FIELD)
    return copy;
}

// The policy from which ContainerShaders builds the material and volume shader. One StrandGrid is
// shared by an instance's records, while the StrandCells in a record's tail belong to one thread.
struct SplineRenderPair {
    using Block = SplineRenderParams;
    using Content = StrandGrid;
    using Tail = StrandCells;
    using Key = Tag;
    using Record = VolumeRecord<SplineRenderPair>;
    // call_key and record_key must yield the same value for one instance, here its tag, or the
    // record of a call would not be found.
    static Key call_key(RenderState* state, Block*) { return state->instance_tag; }
    static Key record_key(const Record& record) { return record.instance_tag; }
    static int content_hit(RenderState* state, Vector3 p0, Vector3 p1, Content* grid,
                           Vector3* normal, Vector3* point, Record* record, int near_flag);
    static void* allocate(std::size_t size) {
        // The renderer's allocator takes an int, so a larger size would be cut by the cast; it is
        // refused with null instead.
        if (size > static_cast<std::size_t>(INT32_MAX)) return nullptr;
        return mi_mem_int_allocate(strand_source_name, __LINE__, static_cast<int>(size));
    }
    static void release(void* block) { mi_mem_int_release(strand_source_name, __LINE__, block); }
    static void free_record(Record& record) {
        // Freeing the tail needs the grid, so a record has to be freed before its content is
        // released.
        if (record.content) free_strand_record_data(record.tail, *record.content);
    }
    static void free_content(Content* grid) { release(grid); }
};
using SplineRender = ContainerShaders<SplineRenderPair>;
using StrandRecord = SplineRenderPair::Record;

// The content test: the segment p0-p1 (internal space) against the tubes, in object space.
int SplineRenderPair::content_hit(RenderState* state, Vector3 p0, Vector3 p1, Content* grid,
                                  Vector3* normal, Vector3* point, Record* record, int near_flag) {
    const bool near = SplineRender::near_side(state, *record, near_flag);
    Vector3 a, b;
    mi_point_to_object(state, &a, &p0);
    mi_point_to_object(state, &b, &p1);
    const StrandHit hit = nearest_strand_hit(record->tail, *grid, a, b, near);
    // On a miss the point, normal and hit_kind are left untouched.
    if (hit.kind == TUBE_MISS) return 0;
    // hit.t is the fraction of the way from a to b: 0.25 gives three quarters of a plus one
    // quarter of b.
    Vector3 on_strand = a * (1 - hit.t) + b * hit.t;
    mi_point_from_object(state, point, &on_strand);
    if (hit.kind == TUBE_SURFACE) {
        Vector3 object_normal = hit.normal;
        mi_vector_from_object(state, normal, &object_normal);
        *normal = normalized_unless_zero(*normal);
        record->hit_kind = 0;
    } else {
        // The segment starts or ends inside a tube: the container's entry normal, which is in
        // internal space already.
        *normal = normalized_unless_zero(record->entry_normal);
        record->hit_kind = 1;
    }
    return 1;
}

// File coordinates to internal space: the world's (or, with object_space, the object's axes
// without their scale) at the origin of that space.
struct StrandSpace {
    // The images of the file's three axes and of its origin. A file point (2, 0, 1) becomes 2x + z
    // + origin.
    Vector3 x, y, z, origin;
    Vector3 internal(Vector3 p) const { return x * p.x + y * p.y + z * p.z + origin; }
};

StrandSpace strand_space_matrix(RenderState* state, bool object_space) {
    Vector3 zero = {0, 0, 0};
    Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    StrandSpace space;
    Vector3* mapped[3] = {&space.x, &space.y, &space.z};
    if (object_space) {
        mi_point_from_object(state, &space.origin, &zero);
        for (int a = 0; a < 3; ++a) {
            // Normalising removes the object's scale but keeps its rotation: under a uniform scale
            // of 2 the mapped axis has length 2 and is cut back to 1.
            mi_vector_from_object(state, mapped[a], &axes[a]);
            *mapped[a] = normalized_unless_zero(*mapped[a]);
        }
    } else {
        mi_point_from_world(state, &space.origin, &zero);
        for (int a = 0; a < 3; ++a)
            mi_vector_from_world(state, mapped[a], &axes[a]);
    }
    return space;
}

// The strands of this frame's file, in the container's object space, and their grid.
void read_strand_file(RenderState* state, StrandGrid& grid, const std::string& name,
                      const StrandSpace& space, StrandBox& box) {
    const std::vector<FileStrand> file_strands = read_strand_points(name);
    place_strands(
        grid, file_strands,
        [&](Vector3 p) {
            // Goes through internal space because the tubes are tested in object space. With
            // object_space set and an object scale of 2, file points 2 apart end up 1 apart in
            // object units, so the strands do not grow with the container.
            Vector3 internal = space.internal(p), object;
            mi_point_to_object(state, &object, &internal);
            return object;
        },
        box);
}

void setup_spline_render_instance(RenderState* state, const SplineRenderSettings& copy) {
    if (SplineRender::find_volume_record(state->instance_tag, 0, 0, true))
        return; // set up by an earlier instance init
    auto* grid = static_cast<StrandGrid*>(SplineRenderPair::allocate(sizeof(StrandGrid)));
    if (!grid) {
        mi_error("SplineRenderMat: no memory for the strands of a container\n");
        return;
    }
    *grid = StrandGrid{};
    // On success the records hold the grid and its release is left to them; on failure it still
    // belongs to this function. The fields set below are seen through the records because these
    // share the pointer.
    if (!SplineRender::add_instance_records(state->instance_tag, grid, [](StrandRecord&, int) {})) {
        SplineRenderPair::release(grid);
        mi_error("SplineRenderMat: no memory for the records of a container\n");
        return;
    }
    grid->max_hits = state->options->max_trace_depth + 5;
    grid->radius = copy.thickness * 0.5f;
    // Written as a negated comparison so that a NaN thickness also gets the minimum. A thickness
    // of 0.5 gives radius 0.25 and radius2 0.0625, which is why the square is taken after this
    // line.
    if (!(grid->radius >= 0.0001f)) grid->radius = 0.0001f;
    grid->radius2 = grid->radius * grid->radius;
    grid->end_flag = copy.flat_ends ? END_FLAT : END_HALF_SPHERE;

    const char* text = string_parameter(state, copy.file);
    // Returning here leaves the records in place with an empty grid, so the instance counts as set
    // up and a later init does not repeat the warning.
    if (text == nullptr || *text == '\0') {
        mi_warning("SplineRenderMat: no strand file is named; the container shows no strands\n");
        return;
    }
    // Without a camera the file name is completed for frame 0.
    const int frame = state->camera ? state->camera->frame_number : 0;
    StrandBox box;
    // Fills both the grid's strands and the box, so it must run before build_strand_grid, which
    // needs the two.
    read_strand_file(state, *grid, strand_file_name(text, frame),
                     strand_space_matrix(state, copy.object_space != 0), box);

    std::vector<StrandCells*> threads;
    // The result is dereferenced unchecked: add_instance_records has succeeded by now, so a record
    // is expected for each thread number.
    for (int t = 0; t < SplineRender::thread_count(); ++t)
        threads.push_back(&SplineRender::find_volume_record(state->instance_tag, t, 0, true)->tail);
    build_strand_grid(threads.data(), static_cast<int>(threads.size()), *grid, box);
}

} // namespace

SHADER_EXPORT void SplineRenderMat_init(RenderState* state, SplineRenderParams* params,
                                        int* init_request) {
    // Null parameters mark the call for the shader as a whole. The volume lists must exist before
    // an instance init adds records to them.
    if (params == nullptr) {
        start_up_shader({"KX_SplineRender", material_shaders_module, "1.03"}, init_request, true);
        SplineRender::alloc_volume_lists();
        return;
    }
    setup_spline_render_instance(state, copy_spline_render_params(state, params));
}

SHADER_EXPORT void SplineRenderMat_exit(RenderState*, SplineRenderParams* params) {
    // An instance's exit, with a block, frees nothing here; the lists go when the whole shader
    // exits.
    if (params == nullptr) SplineRender::free_volume_lists();
}

SHADER_EXPORT int SplineRenderMat(Color* result, RenderState* state, SplineRenderParams* params) {
    return SplineRender::material_shader(result, state, params);
}

SHADER_EXPORT void SplineRenderVol_init(RenderState*, void*, int*) {}

SHADER_EXPORT void SplineRenderVol_exit(RenderState*, void*) {}

// The parameter block is ignored, so the strands can reach this shader only through the records
// that SplineRenderMat's instance init made.
SHADER_EXPORT int SplineRenderVol(Color* result, RenderState* state, void*) {
    return SplineRender::volume_shader(result, state);
}
