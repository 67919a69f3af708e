// Fur files from outside: whatever the bytes, the reader ends with whole hairs of finite points
// and frees everything it made; the renderer's memory is answered by the target itself.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fur_file.h"
#include "fuzz_messages.h"

extern "C" void* mi_mem_allocate(int size) {
    return std::calloc(1, static_cast<std::size_t>(size));
}
extern "C" void* mi_mem_reallocate(void* block, int size) {
    return std::realloc(block, static_cast<std::size_t>(size));
}
extern "C" void mi_mem_release(void* block) {
    std::free(block);
}
extern "C" int get_no_threads() {
    return 1;
}
extern "C" int atomic_init(RendererLock* lock) {
    *lock = nullptr;
    return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (file == nullptr)
        return 0; // fmemopen refuses an empty buffer
    Tag lights[2] = {1, 2};
    FurVolParams copy{};
    copy.lights = {0, 2, lights};
    copy.grid_resolution = 2;
    copy.density_texture = 1;
    FurInstance* instance = new_fur_instance(1);
    read_fur_stream(file, "fuzzed.1.kxh", instance, copy);
    std::fclose(file);
    for (int i = 0; i < instance->hair_count; ++i) {
        const FurHair& hair = instance->hairs[i];
        if (hair.segment_count >= 0 && hair.points == nullptr)
            std::abort();
        for (int k = 0; k <= hair.segment_count; ++k)
            if (!std::isfinite(hair.points[k].x) || !std::isfinite(hair.points[k].y) ||
                !std::isfinite(hair.points[k].z))
                std::abort();
        if (hair.tip_shadow[0] != -1 || hair.root_shadow[1] != 0)
            std::abort();
    }
    if (instance->hair_count > 0 && (instance->keep == nullptr || instance->cells == nullptr))
        std::abort();
    release_fur_instances();
    return 0;
}
