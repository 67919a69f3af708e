// furVol's parameter block and the records every fur shader shares: the instances with their
// hairs, grid and per-thread records, and the list that furVol and furSkin find them on.
#pragma once

#include <cstdint>

#include "parameter_fields.h"
#include "records.h"
#include "renderer.h"

// furVol's fields, in block order; the copy every call works on applies the clamps noted here.
#define FUR_VOL_FIELDS(X)                                                                          \
    X(ParamArray<Tag>, lights)     /* the fur's lights; count also sizes the shadow caches */      \
    X(const char*, fur_file)       /* fur file name, mapped and numbered by frame */               \
    X(float, root_radius)          /* >= 0 */                                                      \
    X(float, shadow_density)       /* 0..1 */                                                      \
    X(float, root_transparency)    /* 0..1 */                                                      \
    X(float, backlight)            /* 0..1 */                                                      \
    X(float, tip_transparency)     /* 0..1 */                                                      \
    X(float, tip_radius)           /* >= 0 */                                                      \
    X(Color, base_color)           /* the colour a hit's lighting starts from */                   \
    X(Color, diffuse_color)        /* each light's diffuse colour; unlit fur's colour */           \
    X(int, tint_by_skin)           /* base colour times the skin's ambience */                     \
    X(int, length_texture)         /* skin layer scaling the lengths, 0 none; >= 0 */              \
    X(int, length_from_alpha)      /* that layer's alpha, else its intensity */                    \
    X(int, density_texture)        /* skin layer: the chance a hair is kept; >= 0 */               \
    X(int, density_from_alpha)                                                                     \
    X(int, thickness_texture)      /* skin layer scaling both radii; >= 0 */                       \
    X(int, thickness_from_alpha)                                                                   \
    X(float, coverage_threshold)   /* coverage at which the fur is opaque; >= 0 */                 \
    X(Color, specular_color)                                                                       \
    X(float, specular_exponent)    /* >= 1 */                                                      \
    X(int, unlit)                  /* hits take their diffuse colour, no lights */                 \
    X(int, reserved)               /* copied, never read */                                        \
    X(int, use_specular)                                                                           \
    X(float, profile_exponent)     /* root-to-tip profile of radius and transparency; >= 0 */      \
    X(int, grid_resolution)        /* cells per axis, 2..100 */                                    \
    X(int, frame)                  /* the fur file's frame when use_frame is set */                \
    X(int, use_frame)                                                                              \
    X(int, diffuse_from_skin)                                                                      \
    X(int, base_from_skin)                                                                         \
    X(int, specular_from_skin)                                                                     \
    X(int, diffuse_texture)        /* skin layer giving the diffuse colour; >= 0 */                \
    X(int, tip_color_texture)      /* skin layer giving the tip colour; >= 0 */                    \
    X(float, gradient_exponent)    /* diffuse-to-tip colour gradient; >= 0 */                      \
    X(float, diffuse_falloff)      /* 0 flat diffuse term, 1 cosine term */

struct FurVolParams {
    FUR_VOL_FIELDS(DECLARE_FIELD)
};

// What a thread is doing with an instance; every record starts in FUR_NORMAL.
enum FurMode : int {
    FUR_SAMPLING = 2222,          // sampling the skin for a build: furVol lets rays through
    FUR_NORMAL = 2223,            // normal rendering
    FUR_SHADOW_ACCUMULATION = 2224, // light rays through the fur add up its opacity
    FUR_LIGHTING = 2225,          // tracing lights for a hit: furVol lets rays through
};

inline constexpr int fur_cell_capacity = 5000; // entries a cell holds at most
inline constexpr int fur_cell_growth = 50;     // a cell's arrays grow by this many entries
inline constexpr int fur_slot_count = 5;       // skin texture values a sample hands over

// The skin texture values in slot order.
enum FurSlot : int {
    fur_slot_length = 0,
    fur_slot_density = 1,
    fur_slot_thickness = 2,
    fur_slot_diffuse = 3,
    fur_slot_tip_color = 4,
};

struct FurHair {
    Vector3* points;      // segment_count + 1, the root first; internal space after the build
    float* length_params; // segment_count: length from the root to point j over length; 0 first
    int16_t segment_count;
    Color base_color, diffuse_color, specular_color; // set by the build
    float length;                                    // set by the build
    // Fur opacity between each light and the tip or root, shadow_count entries each, or none;
    // entry 0 is -1 until the caches are filled.
    float* tip_shadow;
    float* root_shadow;
};

struct FurCell {
    int entry_count; // at most fur_cell_capacity
    int* hair_indices;       // none until the first entry
    int16_t* segment_indices; // entry k pairs with hair_indices[k]
    float center[3];
};

struct FurThreadRecord {
    int mode;      // a FurMode
    float opacity; // fur opacity accumulated along a light ray
    Color skin_ambient, skin_diffuse, skin_specular, skin_ambience; // written by furSkin
    Color texture_slots[fur_slot_count];                            // in FurSlot order
};

// A cell of a ray's walk and its key: the squared distance of its centre from the ray's origin.
struct FurCellOrder {
    int index;
    float key;
};

// One render thread's lists for the hit search, made with the instance so that no render call
// allocates: the cells a ray's walk crosses, and those cells in the order they are searched.
struct FurSearchLists {
    int cells[fur_cell_capacity];
    FurCellOrder order[fur_cell_capacity];
};

struct FurInstance {
    int hair_count; // hairs read from the file
    FurHair* hairs;
    double box_min[3], box_max[3];
    double cell_size[3], half_cell[3];
    int resolution, last_cell;
    int cell_count; // cells_per_axis cubed
    FurCell* cells; // index (x * resolution + y) * resolution + z; none without a fur file
    int* keep;               // per hair, 0 drops it; none: every hair is kept
    float* thickness_scale;  // per hair, or none
    Color* tip_colors;       // per hair, or none
    int needs_build;         // 1 until built
    Tag key;                 // the state's volume_tag at instance init
    int id;                  // 1..99 while it fits the packed code
    FurThreadRecord* thread_records; // thread_count entries
    RendererLock build_lock, cache_lock;
    FurInstance* next; // the next older instance
    // Sizes of the arrays as they were made, which the build and rendering go by.
    int thread_count;             // records in thread_records, lists in search_lists
    FurSearchLists* search_lists; // one per render thread, by the record's index
    int cells_per_axis;           // the grid resolution the cells were made for
    int shadow_count;             // entries of each hair's shadow caches
    FurVolParams params; // the instance init's copy, which the build works on (no names in it)
    int building;        // how far the build has come while needs_build is still set
    int full_cell_reported, cell_memory_reported; // each grid trouble is reported once
};

// Every field of the block into copy except the lights' storage pointer, with the clamps
// applied; returns that pointer. Light k is storage[lights.start + k] for k < lights.count.
Tag* copy_fur_vol_params(RenderState* state, const FurVolParams* params, FurVolParams* copy);

// Creates an instance at the head of the list, with the lowest id no other instance holds;
// none, with a message, when that id would not fit the packed code or memory runs out.
FurInstance* new_fur_instance(Tag key);
// The head of the list: the newest instance, or none.
FurInstance* newest_fur_instance();
// With a non-zero id the instance of that id, else the first whose key is key; none if absent.
FurInstance* find_fur_instance(int id, Tag key);
// Unlinks an instance and frees it with everything it holds.
void release_fur_instance(FurInstance* instance);
// Frees a hair's arrays, or an instance's hairs, per-hair arrays and grid (its record, thread
// records and place on the list stay).
void release_fur_hair(FurHair& hair);
void release_fur_contents(FurInstance* instance);
// Frees every instance; ids start again at 1.
void release_fur_instances();

// The instance init's file steps: the name, the frame's file, the hairs, the grid's cells.
void read_fur_file(RenderState* state, FurInstance* instance, const FurVolParams& copy);

// This thread's record of an instance, or none when its index lies beyond the records made.
FurThreadRecord* fur_thread_record(FurInstance* instance, const RenderState* state);
// This thread's hit-search lists of an instance, or none as for its record.
FurSearchLists* fur_search_lists(FurInstance* instance, const RenderState* state);
