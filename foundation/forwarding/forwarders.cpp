// Skinworks' exported forwarders, one per renderer function of the older interface, generated
// from its table. A forwarder looks its name up in the module the renderer named on first use,
// keeps the address and calls straight through it after.

#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "forwarder_engine.h"
#include "forwarding.h"
#include "parameter_list.h"
#include "renderer.h"

namespace {

using forwarder_engine::Entry;
using forwarder_engine::no_result;

#define FORWARDING_CONCAT(a, b) a##b
#define FORWARDING_FREE_NAME(prefix, line) FORWARDING_CONCAT(prefix, line)

// One entry number per name, in the order of the table, free numbers skipped.
enum EntryNumber : int {
#define PLAIN(result, name, ...) entry_##name,
#define NO_PARAMS(result, name) entry_##name,
#define MESSAGE(name) entry_##name,
#define CODED_MESSAGE(name) entry_##name,
#define QUERY(name) entry_##name,
// Takes `count` numbers: the first by one name, up to the last by another.
#define FREE_ENTRIES(count)                                                                        \
    FORWARDING_FREE_NAME(free_from_, __LINE__),                                                    \
        FORWARDING_FREE_NAME(free_to_, __LINE__) =                                                 \
            FORWARDING_FREE_NAME(free_from_, __LINE__) + (count)-1,
#include "renderer_functions.def"
#undef PLAIN
#undef NO_PARAMS
#undef MESSAGE
#undef CODED_MESSAGE
#undef QUERY
#undef FREE_ENTRIES
    entry_count
};

static_assert(entry_count == 490, "the entry table has 490 entries");

std::atomic<ModuleHandle> host_module{nullptr};
Entry entries[entry_count];

// In this interface every parameter is one argument word: scalars are floats, never doubles.
template <class... Parameters> constexpr bool one_word_each() {
    return ((std::is_scalar_v<Parameters> &&
             (!std::is_floating_point_v<Parameters> || std::is_same_v<Parameters, float>)) &&
            ...);
}

// Looks the name up in the host module and keeps the result; null when missing, after saying so.
[[gnu::cold, gnu::noinline]] void* resolve(Entry& entry, const char* name) {
    const ModuleHandle module = host_module.load();
    if (module == nullptr) std::fputs("DYNLOAD: dl_handle null\n", stderr);
    void* address = forwarder_engine::look_up(host_module, module, entry, name);
    if (address == nullptr) {
        std::fprintf(stderr, "dlsym failed on \"%s\" (handle: %08" PRIxPTR " error: %d)\n", name,
                     reinterpret_cast<std::uintptr_t>(module), last_error_code());
    }
    return address;
}

template <class Function> Function resolved(EntryNumber number, const char* name) {
    return forwarder_engine::resolved<Function>(entries[number], name, resolve);
}

// The one query code after which the renderer takes a fourth further argument.
constexpr int query_with_extra_argument = 15;

} // namespace

int miSetModuleHandle(ModuleHandle module) {
    forwarder_engine::hand_over_module(host_module, module, entries);
    return 0;
}

#define PLAIN(result, name, ...)                                                                   \
    extern "C" result name(NAMED_PARAMETERS(__VA_ARGS__)) {                                        \
        static_assert(one_word_each<__VA_ARGS__>(), #name ": one argument word per parameter");    \
        using Function = result (*)(__VA_ARGS__);                                                  \
        Function f = resolved<Function>(entry_##name, #name);                                      \
        if (f == nullptr) return no_result<result>();                                              \
        return f(ARGUMENT_NAMES(__VA_ARGS__));                                                     \
    }
#define NO_PARAMS(result, name)                                                                    \
    extern "C" result name() {                                                                     \
        using Function = result (*)();                                                             \
        Function f = resolved<Function>(entry_##name, #name);                                      \
        if (f == nullptr) return no_result<result>();                                              \
        return f();                                                                                \
    }
// Resolves first, then formats on the caller's stack (cut at 1023 characters) and hands the
// renderer the finished text as data, so that nothing in it is interpreted again.
#define MESSAGE(name)                                                                              \
    extern "C" void name(const char* format, ...) {                                                \
        using Function = void (*)(const char*, ...);                                               \
        Function f = resolved<Function>(entry_##name, #name);                                      \
        if (f == nullptr) return;                                                                  \
        FORWARDER_FORMAT_MESSAGE(text)                                                             \
        f("%s", text);                                                                             \
    }
#define CODED_MESSAGE(name)                                                                        \
    extern "C" void name(int code, const char* format, ...) {                                      \
        using Function = void (*)(int, const char*, ...);                                          \
        Function f = resolved<Function>(entry_##name, #name);                                      \
        if (f == nullptr) return;                                                                  \
        FORWARDER_FORMAT_MESSAGE(text)                                                             \
        f(code, "%s", text);                                                                       \
    }
// Passes the fourth further argument only with the query code that takes it.
#define QUERY(name)                                                                                \
    extern "C" int name(int code, RenderState* state, Tag tag, void* result, ...) {                \
        using Function = int (*)(int, RenderState*, Tag, void*, ...);                              \
        Function f = resolved<Function>(entry_##name, #name);                                      \
        if (f == nullptr) return 0;                                                                \
        if (code != query_with_extra_argument) return f(code, state, tag, result);                 \
        va_list args;                                                                              \
        va_start(args, result);                                                                    \
        void* extra = va_arg(args, void*);                                                         \
        va_end(args);                                                                              \
        return f(code, state, tag, result, extra);                                                 \
    }
#include "renderer_functions.def"
#undef PLAIN
#undef NO_PARAMS
#undef MESSAGE
#undef CODED_MESSAGE
#undef QUERY
