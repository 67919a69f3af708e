// Parameter block of Vol3DtxtMat, the isosurface of a solid texture inside a container, and the
// pieces of the pair that its tests reach.
#pragma once

#include "container_framework.h"
#include "parameter_fields.h"
#include "records.h"

// The isosurface's fields, in block order; the hidden id follows them.
#define VOL3DTXT_FIELDS(X)                                                                         \
    X(float, threshold)      /* density level of the surface */                                  \
    X(float, falloff_radius) /* radius of the falloff sphere around the object's origin */        \
    X(int, falloff)                                                                                \
    X(int, use_intensity) /* density from the mean of red, green and blue, else from alpha */     \
    X(int, reserved)      /* copied, never used */                                                \
    X(int, steps)         /* march steps along a segment, at least 3 */

struct Vol3DtxtParams {
    MaterialParams material;
    VOL3DTXT_FIELDS(DECLARE_FIELD)
    int id; // the instance number given at set-up, 0 before; back to 0 at the instance's exit
};

// One per container instance, shared by its records on all threads.
struct SolidTextureSettings {
    float threshold;
    float falloff_radius;
    float step;  // 1 / steps
    float step2; // step squared
    int falloff;
    int use_intensity;
    int steps;
    int max_hits;
};

struct IsosurfaceTail {
    int id; // the record's key: the block's id
};

struct IsosurfacePair {
    using Block = Vol3DtxtParams;
    using Content = SolidTextureSettings;
    using Tail = IsosurfaceTail;
    using Key = int;
    using Record = VolumeRecord<IsosurfacePair>;
    static constexpr bool adopts_block = true;
    static Key call_key(RenderState*, Block* block) { return block->id; }
    static Key record_key(const Record& record) { return record.tail.id; }
    static int content_hit(RenderState* state, Vector3 p0, Vector3 p1, Content* settings,
                           Vector3* normal, Vector3* point, Record* record, int near_flag);
    static void* allocate(std::size_t size);
    static void release(void* block);
    static void free_record(Record&) {}
    static void free_content(Content* settings) { release(settings); }
};
using Isosurface = ContainerShaders<IsosurfacePair>;

// The first texture layer of bump type 666, or none.
const TextureLayer* find_solid_texture(MaterialParams* block);
float solid_density(RenderState* state, Vector3 p, const TextureLayer& layer,
                    const SolidTextureSettings& settings);
void density_falloff(RenderState* state, float* density, Vector3 p, float radius);
