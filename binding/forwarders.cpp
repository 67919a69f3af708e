// One forwarder per renderer function of the newer interface, generated from its table. A
// forwarder resolves its name in the host module on first use and calls straight through after.

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <type_traits>

#include "binding.h"
#include "parameter_list.h"
#include "renderer.h"

namespace {

enum EntryNumber {
#define PLAIN(result, name, ...) entry_##name,
#define NO_PARAMS(result, name) entry_##name,
#define MESSAGE(name) entry_##name,
#include "renderer_functions.def"
#undef PLAIN
#undef NO_PARAMS
#undef MESSAGE
    entry_count
};

constexpr int table_size = 200;
static_assert(entry_count <= table_size);

std::atomic<ModuleHandle> host_module{nullptr};
std::atomic<void*> integer_entries[table_size];
std::atomic<void*> floating_entries[table_size];

template <class Result> std::atomic<void*>& entry(int number) {
    return std::is_floating_point_v<Result> ? floating_entries[number] : integer_entries[number];
}

// Steps 2 to 4 of a resolution; null when the name is missing, after saying so.
void* resolve(std::atomic<void*>& slot, const char* name) {
    ModuleHandle module = host_module.load();
    if (module == nullptr) {
        // Kept unless a handle was given meanwhile: that one wins.
        ModuleHandle found = find_host_module();
        ModuleHandle expected = nullptr;
        module = host_module.compare_exchange_strong(expected, found) ? found : expected;
    }
    void* address = function_address(module, name);
    slot.store(address);
    // A new handle given meanwhile empties the slot after this store, or was given before the
    // check below: then the previous module's address must not stay in the slot.
    if (host_module.load() != module) {
        void* kept = address;
        slot.compare_exchange_strong(kept, nullptr);
    }
    if (address == nullptr) std::fprintf(stderr, "dlsym failed %s\n", name);
    return address;
}

template <class Function> Function resolved(std::atomic<void*>& slot, const char* name) {
    void* address = slot.load(std::memory_order_acquire);
    if (address == nullptr) address = resolve(slot, name);
    return reinterpret_cast<Function>(address);
}

// What a forwarder returns when its name is missing: zero, or nothing.
template <class Result> Result no_result() {
    if constexpr (!std::is_void_v<Result>) return Result{};
}

constexpr size_t message_size = 1024;

} // namespace

ModuleHandle find_host_module() {
    if (ModuleHandle standalone = loaded_module("RAY.EXE")) return standalone;
    return loaded_module("MI_PREVIEW.DLL");
}

int DLL_SetModuleHandle(ModuleHandle module) {
    host_module.store(module);
    for (int i = 0; i < table_size; ++i) {
        integer_entries[i].store(nullptr);
        floating_entries[i].store(nullptr);
    }
    return 0;
}

#define PLAIN(result, name, ...)                                                                   \
    extern "C" result name(NAMED_PARAMETERS(__VA_ARGS__)) {                                        \
        using Function = result (*)(__VA_ARGS__);                                                  \
        Function f = resolved<Function>(entry<result>(entry_##name), #name);                       \
        if (f == nullptr) return no_result<result>();                                              \
        return f(ARGUMENT_NAMES(__VA_ARGS__));                                                     \
    }
#define NO_PARAMS(result, name)                                                                    \
    extern "C" result name() {                                                                     \
        using Function = result (*)();                                                             \
        Function f = resolved<Function>(entry<result>(entry_##name), #name);                       \
        if (f == nullptr) return no_result<result>();                                              \
        return f();                                                                                \
    }
// Formats on the caller's stack first, then hands the renderer the finished text as data.
#define MESSAGE(name)                                                                              \
    extern "C" void name(const char* format, ...) {                                                \
        char text[message_size];                                                                   \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        std::vsnprintf(text, sizeof text, format, args);                                           \
        va_end(args);                                                                              \
        using Function = void (*)(const char*, ...);                                               \
        Function f = resolved<Function>(entry<void>(entry_##name), #name);                         \
        if (f != nullptr) f("%s", text);                                                           \
    }
#include "renderer_functions.def"
#undef PLAIN
#undef NO_PARAMS
#undef MESSAGE
