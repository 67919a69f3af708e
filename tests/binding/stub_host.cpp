// A host module that answers a few renderer names and records what reaches it. Built twice: as
// the standalone renderer's module and as the preview renderer's.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "renderer.h"
#include "stub_host.h"

namespace {
// Stands in for a renderer: it returns its own identity, computes simple results and keeps the
// last message for the tests to read. The message functions all go through record, which formats
// the text and stores it with the name of the function called. The stub_ functions hand the stored
// values back to the test.
std::mutex record_lock;
std::string last_message;
std::string last_kind;
int noise_calls = 0;
} // namespace

static void record(const char* kind, const char* format, va_list args) {
    va_list copy;
    // Formatting consumes the argument list, so the measuring pass works on a copy and leaves args
    // for the real one.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative length means a formatting error and yields an empty text.
    std::string text(length > 0 ? length : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    std::lock_guard<std::mutex> hold(record_lock);
    last_message = text;
    last_kind = kind;
}

#define RECORDING_MESSAGE(name)                                                                    \
    void name(const char* format, ...) {                                                           \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        record(#name, format, args);                                                               \
        va_end(args);                                                                              \
    }
RECORDING_MESSAGE(mi_info)
RECORDING_MESSAGE(mi_warning)
RECORDING_MESSAGE(mi_error)

int get_no_threads() {
    // The value differs between the two builds and is how a test knows which module answered.
    return STUB_IDENTITY;
}

double mi_noise_3d(Vector3* point) {
    std::lock_guard<std::mutex> hold(record_lock);
    ++noise_calls;
    return point->x * 0.125 + 0.1; // 0.1 is not a float: a narrowed result would show
}

double mi_phong_specular(double exponent, RenderState*, Vector3*) {
    return exponent;
}

// The pointer leads into last_message and holds only until the next message is recorded. It is
// read without the lock, so call it when no message is under way.
STUB_EXPORT const char* stub_last_message() {
    return last_message.c_str();
}
STUB_EXPORT const char* stub_last_kind() {
    return last_kind.c_str();
}
STUB_EXPORT int stub_noise_calls() {
    return noise_calls;
}
