// furVol's parameter copy and the instance list that furVol and furSkin share.
#include "fur_records.h"

#include "accessors.h"
#include "fur_memory.h"

namespace {

// The newest instance; each record's next leads to the next older one.
FurInstance* newest_instance = nullptr;

// Packed codes carry the id in two decimal digits.
constexpr int highest_id = 99;

// Lower bound first: a value that is not a number becomes the bound.
float at_least(float value, float low) {
    return value >= low ? value : low;
}
float within(float value, float low, float high) {
    // The negated test also catches a value that is not a number; value < low would be false for
    // it and let it through.
    if (!(value >= low)) return low;
    return value > high ? high : value;
}
int at_least(int value, int low) {
    return value < low ? low : value;
}
int within(int value, int low, int high) {
    if (value < low) return low;
    return value > high ? high : value;
}

bool id_taken(int id) {
    for (FurInstance* p = newest_instance; p; p = p->next)
        if (p->id == id) return true;
    return false;
}

// The lowest id that no instance holds: ids of released instances come back.
int free_id() {
    // Counting starts at 1 because find_fur_instance takes id 0 to mean a search by key. With ids
    // 1, 2 and 4 held, the loop stops at 3.
    int id = 1;
    while (id_taken(id))
        ++id;
    return id;
}

} // namespace

Tag* copy_fur_vol_params(RenderState* state, const FurVolParams* params, FurVolParams* out) {
    FurVolParams& copy = *out;
    // The fields are copied first and clamped afterwards, so the caller's block keeps its own
    // values.
    FUR_VOL_FIELDS(COPY_FIELD)
    copy.lights.storage = nullptr;
    copy.root_radius = at_least(copy.root_radius, 0.0f);
    copy.shadow_density = within(copy.shadow_density, 0.0f, 1.0f);
    copy.root_transparency = within(copy.root_transparency, 0.0f, 1.0f);
    copy.backlight = within(copy.backlight, 0.0f, 1.0f);
    copy.tip_transparency = within(copy.tip_transparency, 0.0f, 1.0f);
    copy.tip_radius = at_least(copy.tip_radius, 0.0f);
    // A negative layer number becomes 0, which stands for no texture.
    copy.length_texture = at_least(copy.length_texture, 0);
    copy.density_texture = at_least(copy.density_texture, 0);
    copy.thickness_texture = at_least(copy.thickness_texture, 0);
    copy.coverage_threshold = at_least(copy.coverage_threshold, 0.0f);
    copy.specular_exponent = at_least(copy.specular_exponent, 1.0f);
    copy.profile_exponent = at_least(copy.profile_exponent, 0.0f);
    // The cell count is the cube of the resolution, so the upper bound keeps a grid to 1,000,000
    // cells.
    copy.grid_resolution = within(copy.grid_resolution, 2, 100);
    copy.diffuse_texture = at_least(copy.diffuse_texture, 0);
    copy.tip_color_texture = at_least(copy.tip_color_texture, 0);
    copy.gradient_exponent = at_least(copy.gradient_exponent, 0.0f);
    // The copy's own storage pointer is null, so a caller that wants the lights has to keep this
    // one beside the copy.
    return params->lights.storage;
}

FurInstance* new_fur_instance(Tag key) {
    // The id is settled before anything is allocated, so the refusal below has nothing to release.
    // It comes when ids 1 to 99 are all held and the lowest free one is 100.
    const int id = free_id();
    if (id > highest_id) {
        mi_warning("furVol: %d fur instances at once are more than the %d a skin sample can "
                   "name; this fur is not drawn\n",
                   id, highest_id);
        return nullptr;
    }
    // The block arrives zeroed, so fields not set below start as null or 0, which
    // release_fur_contents relies on.
    FurInstance* instance = fur_allocate<FurInstance>(1);
    const int threads = get_no_threads();
    FurThreadRecord* records = threads > 0 ? fur_allocate<FurThreadRecord>(threads) : nullptr;
    FurSearchLists* lists = threads > 0 ? fur_allocate<FurSearchLists>(threads) : nullptr;
    if (!instance || !records || !lists) {
        mi_warning("furVol: no memory for a fur instance of %d render threads\n", threads);
        // One or two of the blocks may exist here; fur_release skips those that are null.
        fur_release(instance);
        fur_release(records);
        fur_release(lists);
        return nullptr;
    }
    instance->needs_build = 1;
    instance->key = key;
    instance->id = id;
    instance->thread_records = records;
    instance->search_lists = lists;
    instance->thread_count = threads;
    // A zeroed mode is none of the FurMode values, so each record is set explicitly.
    for (int t = 0; t < threads; ++t)
        records[t].mode = FUR_NORMAL;
    atomic_init(&instance->build_lock);
    atomic_init(&instance->cache_lock);
    // Linking comes last: an instance is found on the list only once its records, lists and locks
    // are ready.
    instance->next = newest_instance;
    newest_instance = instance;
    return instance;
}

FurInstance* newest_fur_instance() {
    return newest_instance;
}

// A non-zero id decides alone and key is ignored. With id 0, the newest of several instances
// sharing a key is returned, since the walk starts at the newest.
FurInstance* find_fur_instance(int id, Tag key) {
    for (FurInstance* p = newest_instance; p; p = p->next)
        if (id != 0 ? p->id == id : p->key == key) return p;
    return nullptr;
}

void release_fur_hair(FurHair& hair) {
    fur_release(hair.points);
    fur_release(hair.length_params);
    fur_release(hair.tip_shadow);
    fur_release(hair.root_shadow);
}

// Pointers end up null and both counts 0, so a second call does nothing and the instance can be
// filled again.
void release_fur_contents(FurInstance* instance) {
    for (int i = 0; instance->hairs && i < instance->hair_count; ++i)
        release_fur_hair(instance->hairs[i]);
    fur_release(instance->hairs);
    instance->hair_count = 0;
    fur_release(instance->keep);
    fur_release(instance->thickness_scale);
    fur_release(instance->tip_colors);
    // A cell that never took an entry has null arrays, which fur_release passes over.
    for (int c = 0; instance->cells && c < instance->cell_count; ++c) {
        fur_release(instance->cells[c].hair_indices);
        fur_release(instance->cells[c].segment_indices);
    }
    fur_release(instance->cells);
    instance->cell_count = 0;
}

void release_fur_instance(FurInstance* instance) {
    // link points at the pointer that leads to the current instance, either the list head or a
    // next field, so unlinking the newest needs no special case.
    FurInstance** link = &newest_instance;
    while (*link && *link != instance)
        link = &(*link)->next;
    // An instance that is not on the list is neither unlinked nor freed.
    if (!*link) return;
    *link = instance->next;
    // The contents go before the instance, whose fields are the way to reach them.
    release_fur_contents(instance);
    fur_release(instance->thread_records);
    fur_release(instance->search_lists);
    // This nulls only the local parameter; the caller's pointer must not be used afterwards.
    fur_release(instance);
}

void release_fur_instances() {
    while (newest_instance)
        release_fur_instance(newest_instance);
}

FurThreadRecord* fur_thread_record(FurInstance* instance, const RenderState* state) {
    // The arrays keep the size they had when the instance was made, so the index is tested against
    // that count and callers must handle a null result.
    const int index = thread_index(state);
    return index < instance->thread_count ? &instance->thread_records[index] : nullptr;
}

FurSearchLists* fur_search_lists(FurInstance* instance, const RenderState* state) {
    const int index = thread_index(state);
    return index < instance->thread_count ? &instance->search_lists[index] : nullptr;
}
