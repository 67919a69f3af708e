// One forwarder per renderer function of the newer interface, generated from its table. A
// forwarder resolves its name in the host module on first use and calls straight through after.

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <type_traits>

#include "binding.h"
#include "forwarder_engine.h"
#include "parameter_list.h"
#include "renderer.h"

namespace {

using forwarder_engine::Entry;
using forwarder_engine::no_result;

// Each row of the table becomes one number, counted from 0 in the table's order. The same table is
// included again at the end of the file to define the forwarders, so numbers and functions stay in
// step when a row is added or moved.
enum EntryNumber {
#define PLAIN(result, name, ...) entry_##name,
#define NO_PARAMS(result, name) entry_##name,
#define MESSAGE(name) entry_##name,
#include "renderer_functions.def"
#undef PLAIN
#undef NO_PARAMS
#undef MESSAGE
    // One past the last number: three rows would get 0, 1 and 2, and this would be 3.
    entry_count
};

// The length of both arrays below. A table that outgrows it stops the build at the assertion
// instead of indexing past their ends.
constexpr int table_size = 200;
static_assert(entry_count <= table_size);

// Shared by every forwarder. Null means that no module is known yet, which makes resolve search
// for one.
std::atomic<ModuleHandle> host_module{nullptr};
Entry integer_entries[table_size];
Entry floating_entries[table_size];

// The result type chooses the array: float and double use the floating one, everything else, void
// and pointers included, the integer one. Both are indexed by the same number, so a function's
// slot in the other array goes unused.
template <class Result> Entry& entry(int number) {
    return std::is_floating_point_v<Result> ? floating_entries[number] : integer_entries[number];
}

// Finds the renderer's module when none was given; null when the name is missing, after saying so.
[[gnu::cold, gnu::noinline]] void* resolve(Entry& entry, const char* name) {
    ModuleHandle module = host_module.load();
    if (module == nullptr) {
        // Kept unless a handle was given meanwhile: that one wins.
        ModuleHandle found = find_host_module();
        // A failed exchange writes the handle it met into expected, so module becomes the one
        // given meanwhile. If the search found nothing, null replaces null and a later call of
        // resolve searches again.
        ModuleHandle expected = nullptr;
        module = host_module.compare_exchange_strong(expected, found) ? found : expected;
    }
    void* address = forwarder_engine::look_up(host_module, module, entry, name);
    if (address == nullptr) std::fprintf(stderr, "dlsym failed %s\n", name);
    return address;
}

template <class Function> Function resolved(Entry& entry, const char* name) {
    return forwarder_engine::resolved<Function>(entry, name, resolve);
}

} // namespace

ModuleHandle find_host_module() {
    if (ModuleHandle standalone = loaded_module("RAY.EXE")) return standalone;
    return loaded_module("MI_PREVIEW.DLL");
}

int DLL_SetModuleHandle(ModuleHandle module) {
    // Both arrays go along with the handle, because a forwarder's entry can be in either.
    forwarder_engine::hand_over_module(host_module, module, integer_entries, floating_entries);
    return 0;
}

// The row's types build both the forwarder's signature and the pointer type it calls through, so a
// row that disagrees with the renderer's real function still compiles but passes its arguments
// wrongly. C linkage keeps the exported name equal to the string looked up. With no address, the
// caller gets the no_result value of the row's result type.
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
        FORWARDER_FORMAT_MESSAGE(text)                                                             \
        using Function = void (*)(const char*, ...);                                               \
        Function f = resolved<Function>(entry<void>(entry_##name), #name);                         \
        if (f != nullptr) f("%s", text);                                                           \
    }
#include "renderer_functions.def"
#undef PLAIN
#undef NO_PARAMS
#undef MESSAGE
