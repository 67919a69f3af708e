// Messages: the info, warning, error, progress, fatal and debug reports of shaders.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "host.h"
#include "messages.h"
#include "renderer.h"

namespace stand_in {
namespace {

// Formats into a buffer of its own, so that a shader's message needs no memory and never throws
// into the shader: a longer text is formatted whole when memory allows, else cut at the buffer's
// end.
void formatted(const char* kind, const char* prefix, const char* format,
               va_list arguments) noexcept {
    if (!format) return;
    char text[1024];
    const int start = std::snprintf(text, sizeof text, "%s", prefix);
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(text + start, sizeof text - start, format, copy);
    va_end(copy);
    if (length < 0) text[start] = '\0';
    if (length < 0 || static_cast<size_t>(start + length) < sizeof text) {
        report(kind, text);
        return;
    }
    try {
        std::string whole(static_cast<size_t>(start + length), '\0');
        std::memcpy(whole.data(), prefix, static_cast<size_t>(start));
        std::vsnprintf(whole.data() + start, static_cast<size_t>(length) + 1, format, arguments);
        report(kind, whole.c_str());
    } catch (const std::bad_alloc&) {
        report(kind, text);
    }
}

} // namespace
} // namespace stand_in

using namespace stand_in;

#define HOST_MESSAGE(name, kind)                                                                   \
    void name(const char* format, ...) {                                                           \
        va_list arguments;                                                                         \
        va_start(arguments, format);                                                               \
        formatted(kind, "", format, arguments);                                                    \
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
        char prefix[16];                                                                           \
        std::snprintf(prefix, sizeof prefix, "%d: ", code);                                        \
        va_list arguments;                                                                         \
        va_start(arguments, format);                                                               \
        formatted(kind, prefix, format ? format : "", arguments);                                  \
        va_end(arguments);                                                                         \
    }
HOST_CODED_MESSAGE(mi_nfatal, "fatal")
HOST_CODED_MESSAGE(mi_nerror, "error")
HOST_CODED_MESSAGE(mi_nwarning, "warning")
#endif
