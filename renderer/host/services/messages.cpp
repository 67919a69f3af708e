// Messages: the info, warning, error, progress, fatal and debug reports of shaders.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "host.h"
#include "messages.h"
#include "renderer.h"

namespace stand_in {
namespace {

// Printf-style messages from shaders are turned into one string and handed to report with a kind
// such as "warning". The plain functions are generated by a macro and pass their argument list to
// formatted, which measures the text, sizes a string and then prints into it. The coded functions
// do the same work in their own macro and put the number in front, so code 7 with "no light" is
// reported as "7: no light". A null format reports nothing in the plain form, but still reports
// the code in the other.
void formatted(const char* kind, const char* format, va_list arguments) {
    if (!format) return;
    va_list copy;
    // Measuring uses up a va_list, so it runs on a copy and leaves the original for the real
    // print.
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // vsnprintf returns a negative number on a formatting error, which becomes an empty string
    // here.
    std::string text(length > 0 ? length : 0, '\0');
    // The size includes the terminator, which lands on the string's own closing null.
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    report(kind, text);
}

} // namespace
} // namespace stand_in

using namespace stand_in;

// A macro is used because C-style variadic arguments cannot be forwarded from one such function to
// another; each needs its own va_start and va_end.
#define HOST_MESSAGE(name, kind)                                                                   \
    void name(const char* format, ...) {                                                           \
        va_list arguments;                                                                         \
        va_start(arguments, format);                                                               \
        formatted(kind, format, arguments);                                                        \
        va_end(arguments);                                                                         \
    }
HOST_MESSAGE(mi_info, "info")
HOST_MESSAGE(mi_warning, "warning")
HOST_MESSAGE(mi_error, "error")
HOST_MESSAGE(mi_progress, "progress")
HOST_MESSAGE(mi_fatal, "fatal")
HOST_MESSAGE(mi_debug, "debug")
HOST_MESSAGE(mi_vdebug, "debug")
#if SHADER_INTERFACE_OLDER
// The coded forms put the code before the text.
#define HOST_CODED_MESSAGE(name, kind)                                                             \
    void name(int code, const char* format, ...) {                                                 \
        va_list arguments;                                                                         \
        va_start(arguments, format);                                                               \
        va_list copy;                                                                              \
        va_copy(copy, arguments);                                                                  \
        const int length = format ? std::vsnprintf(nullptr, 0, format, copy) : 0;                  \
        va_end(copy);                                                                              \
        std::string text(length > 0 ? length : 0, '\0');                                           \
        if (format) std::vsnprintf(text.data(), text.size() + 1, format, arguments);               \
        va_end(arguments);                                                                         \
        report(kind, std::to_string(code) + ": " + text);                                          \
    }
HOST_CODED_MESSAGE(mi_nfatal, "fatal")
HOST_CODED_MESSAGE(mi_nerror, "error")
HOST_CODED_MESSAGE(mi_nwarning, "warning")
#endif
