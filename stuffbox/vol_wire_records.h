// VolWire's records: the container framework instantiated for the newer interface, with the
// lattice as its content and the container's object instance as the key of its records.
#pragma once

#include <cstddef>

#include "KX_VolWire.h"
#include "container_framework.h"
#include "renderer.h"

struct VolWireTail {}; // the records carry nothing beyond the lattice

struct VolWirePair {
    using Block = VolWireParams;
    using Content = WireLattice;
    using Tail = VolWireTail;
    using Key = Tag;
    using Record = VolumeRecord<VolWirePair>;
    static Key call_key(RenderState* state, Block*) { return state->instance_tag; }
    static Key record_key(const Record& record) { return record.instance_tag; }
    static int content_hit(RenderState* state, Vector3 p0, Vector3 p1, Content* lattice,
                           Vector3* normal, Vector3* point, Record* record, int near_side);
    static void* allocate(std::size_t size) { return mi_mem_allocate(static_cast<int>(size)); }
    static void release(void* block) { mi_mem_release(block); }
    static void free_record(Record&) {}
    static void free_content(Content* lattice) { mi_mem_release(lattice); }
};
using VolWire = ContainerShaders<VolWirePair>;

// The content test: the segment from p0 to p1 (internal space) against the lattice of the
// record's container; on a hit, the point and unit normal in internal space.
int lattice_segment_hit(RenderState* state, Vector3 p0, Vector3 p1, WireLattice* lattice,
                        Vector3* normal, Vector3* point, VolWire::Record* record, int near_side);

// The instance set-up: the lattice and one record per render thread, once per container. All or
// nothing: without memory for every record the instance keeps none and renders as its base
// material.
void setup_vol_wire_instance(RenderState* state, VolWireParams* block);
