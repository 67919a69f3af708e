// An older-interface host module for tests: answers every forwarded name (unless built bare),
// records the arguments that reach it and returns a value of its own per name. Built as two
// stubs that answer alike but return different values, and as a bare one that answers nothing.
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "older_stub.h"
#include "parameter_list.h"
#include "renderer.h"

namespace {

// Each thread has its own record, so render threads need no lock and do not overwrite one
// another's calls. A test must read it on the thread that made the call.
thread_local StubCall last_call;
// Shared by all threads, unlike the record above.
std::atomic<long> call_count{0};

template <class... Arguments> void record(const char* name, Arguments... arguments) {
    // A name with more parameters than the record has words stops the build instead of writing
    // past the array.
    static_assert(sizeof...(Arguments) <= stub_max_words);
    last_call.name = name;
    last_call.identity = STUB_IDENTITY;
    last_call.word_count = static_cast<int>(sizeof...(Arguments));
    // The comma fold runs from left to right, so words[0] is the first argument. Words from
    // word_count on keep what earlier calls left there.
    int word = 0;
    ((last_call.words[word++] = argument_word(arguments)), ...);
    // Clears what an earlier message left behind. For the same reason record has to run before
    // record_message, or it would wipe the message just stored.
    last_call.format = nullptr;
    last_call.text[0] = '\0';
    // Relaxed order is enough, since the counter publishes no other data.
    call_count.fetch_add(1, std::memory_order_relaxed);
}

// A bare build leaves out the functions that call this, hence maybe_unused.
[[maybe_unused]] void record_message(const char* format, va_list args) {
    // Keeps the pointer and not a copy, so the format can be read later only while the sender's
    // string still exists. The text below is copied, cut to the buffer if needed and always
    // terminated.
    last_call.format = format;
    std::vsnprintf(last_call.text, sizeof last_call.text, format, args);
}

} // namespace

#ifndef STUB_BARE
// C linkage leaves the name unmangled, so dlsym finds it as the table spells it. The table lists
// types only; NAMED_PARAMETERS turns them into a parameter list whose names ARGUMENT_NAMES then
// passes to record. The result depends on name and identity alone, which lets a test compute it
// without asking the stub.
#define PLAIN(result, name, ...)                                                                   \
    extern "C" result name(NAMED_PARAMETERS(__VA_ARGS__)) {                                        \
        record(#name, ARGUMENT_NAMES(__VA_ARGS__));                                                \
        return stub_result<result>(#name, STUB_IDENTITY);                                          \
    }
// A shape of its own because there is no type list to expand; record gets the name alone and
// stores a word count of 0.
#define NO_PARAMS(result, name)                                                                    \
    extern "C" result name() {                                                                     \
        record(#name);                                                                             \
        return stub_result<result>(#name, STUB_IDENTITY);                                          \
    }
// The variable arguments are not counted as words. They show only in the formatted text, so
// word_count stays 0.
#define MESSAGE(name)                                                                              \
    extern "C" void name(const char* format, ...) {                                                \
        record(#name);                                                                             \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        record_message(format, args);                                                              \
        va_end(args);                                                                              \
    }
// The code becomes words[0] and is the only word counted; format and text are stored as for a
// plain message.
#define CODED_MESSAGE(name)                                                                        \
    extern "C" void name(int code, const char* format, ...) {                                      \
        record(#name, code);                                                                       \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        record_message(format, args);                                                              \
        va_end(args);                                                                              \
    }
// As the renderer does, takes a fourth further argument only after query code 15.
#define QUERY(name)                                                                                \
    extern "C" int name(int code, RenderState* state, Tag tag, void* result, ...) {                \
        if (code == 15) {                                                                          \
            va_list args;                                                                          \
            va_start(args, result);                                                                \
            record(#name, code, state, tag, result, va_arg(args, void*));                          \
            va_end(args);                                                                          \
        } else {                                                                                   \
            record(#name, code, state, tag, result);                                               \
        }                                                                                          \
        return stub_result<int>(#name, STUB_IDENTITY);                                             \
    }
#include "renderer_functions.def"
#undef PLAIN
#undef NO_PARAMS
#undef MESSAGE
#undef CODED_MESSAGE
#undef QUERY
#endif

// The pointer is to the calling thread's record: the next call on that thread changes what it
// shows, and it must not be used once the thread has ended.
STUB_EXPORT const StubCall* stub_last_call() {
    return &last_call;
}
// Clears the name alone, on the calling thread. The other fields stay as they were until the next
// record, so they mean something only while name is set.
STUB_EXPORT void stub_forget_last_call() {
    last_call.name = nullptr;
}
// Counts the calls of all threads since the stub was loaded and is never reset, so callers compare
// two readings.
STUB_EXPORT long stub_call_count() {
    return call_count.load();
}
