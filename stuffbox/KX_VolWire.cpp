// VolWire: the lattice as a container's content, its records and the exported pair.
#include "vol_wire_records.h"

#include "export.h"
#include "renderer.h"
#include "start_up_line.h"
#include "vector_arithmetic.h"

namespace {

// Division per axis turns a cell into a unit cube: with cell_x 2, an x of 5 becomes 2.5. No cell
// size may be 0.
Vector3 to_lattice(Vector3 p, const WireLattice& l) {
    return {p.x / l.cell_x, p.y / l.cell_y, p.z / l.cell_z};
}

Vector3 to_object(Vector3 p, const WireLattice& l) {
    return {p.x * l.cell_x, p.y * l.cell_y, p.z * l.cell_z};
}

} // namespace

int VolWirePair::content_hit(RenderState* state, Vector3 p0, Vector3 p1, Content* lattice,
                             Vector3* normal, Vector3* point, Record* record, int near_side) {
    return lattice_segment_hit(state, p0, p1, lattice, normal, point, record, near_side);
}

// Returns 1 with point and normal in internal space and hit_kind set, or 0 with none of these
// written here.
int lattice_segment_hit(RenderState* state, Vector3 p0, Vector3 p1, WireLattice* lattice,
                        Vector3* normal, Vector3* point, VolWire::Record* record, int near_side) {
    const bool near = VolWire::near_side(state, *record, near_side);
    Vector3 a, b;
    mi_point_to_object(state, &a, &p0);
    mi_point_to_object(state, &b, &p1);
    // Both ends are scaled alike, so a fraction t along the segment means the same place in
    // lattice, object and internal space.
    a = to_lattice(a, *lattice);
    b = to_lattice(b, *lattice);
    const RodHit best = nearest_rod_hit(a, b, *lattice, near);
    // A hit on the line beyond either end does not count; t 0 is p0 and t 1 is p1.
    if (best.t < 0 || best.t > 1) return 0;
    const Vector3 hit = a * (1 - best.t) + b * best.t;

    Vector3 object_point = to_object(hit, *lattice);
    mi_point_from_object(state, point, &object_point);
    if (best.kind == ROD_INSIDE) {
        // The segment starts or ends inside a rod: the container's entry normal, which is already
        // in internal space.
        *normal = normalized_unless_zero(record->entry_normal);
        record->hit_kind = 1;
        return 1;
    }
    record->hit_kind = 0;
    // The offset goes back to object space before it is normalized, because unequal cells change
    // its direction: (1, 1, 0) with cells 2 and 1 becomes (2, 1, 0).
    Vector3 object_normal = normalized_unless_zero(to_object(rod_offset(best, hit), *lattice));
    mi_vector_from_object(state, normal, &object_normal);
    *normal = normalized_unless_zero(*normal);
    return 1;
}

void setup_vol_wire_instance(RenderState* state, VolWireParams* block) {
    const Tag instance = state->instance_tag;
    // A repeated init for the same instance stops here, before a second lattice is allocated.
    if (VolWire::find_volume_record(instance, 0, 0, true)) return;
    auto* lattice = static_cast<WireLattice*>(mi_mem_allocate(sizeof(WireLattice)));
    if (!lattice) {
        mi_error("VolWireMat: no memory for the lattice of instance %u; it renders as its base "
                 "material\n",
                 static_cast<unsigned>(instance));
        return;
    }
    WireLatticeSettings copy{};
    const VolWireParams* params = block;
    VOL_WIRE_FIELDS(COPY_FIELD)
    *lattice = make_wire_lattice(copy, state->options->max_trace_depth);
    // The lattice is released here only when this call fails; after a success it must outlive this
    // function.
    if (!VolWire::add_instance_records(instance, lattice, [](VolWire::Record&, int) {})) {
        mi_mem_release(lattice);
        mi_error("VolWireMat: no memory for the records of instance %u; it renders as its base "
                 "material\n",
                 static_cast<unsigned>(instance));
    }
}

SHADER_EXPORT void VolWireMat_init(RenderState* state, VolWireParams* block, int* init_request) {
    // A null block is the call for the shader as a whole, which allocates the lists before an
    // instance's init searches them.
    if (block == nullptr) {
        start_up_shader({"KX_VolWire", material_shaders_module, "1.12"}, init_request, true);
        VolWire::alloc_volume_lists();
        return;
    }
    setup_vol_wire_instance(state, block);
}

// An instance's own exit frees nothing; the lists go with the shader-wide exit.
SHADER_EXPORT void VolWireMat_exit(RenderState*, VolWireParams* block) {
    if (block == nullptr) VolWire::free_volume_lists();
}

SHADER_EXPORT int VolWireMat(Color* result, RenderState* state, VolWireParams* block) {
    return VolWire::material_shader(result, state, block);
}

SHADER_EXPORT void VolWireVol_init(RenderState*, void*, int*) {}

SHADER_EXPORT void VolWireVol_exit(RenderState*, void*) {}

// The volume shader takes no settings from its block, so it depends on the records that
// VolWireMat_init sets up.
SHADER_EXPORT int VolWireVol(Color* result, RenderState* state, void*) {
    return VolWire::volume_shader(result, state);
}
