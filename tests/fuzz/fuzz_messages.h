// The renderer's message functions for fuzz targets: each message is formatted, as the renderer
// would, and dropped.
#pragma once

#include <cstdarg>
#include <cstdio>

namespace {
void format_and_drop(const char* format, va_list arguments) {
    char text[4096];
    std::vsnprintf(text, sizeof text, format, arguments);
}
} // namespace

extern "C" void mi_info(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    format_and_drop(format, arguments);
    va_end(arguments);
}

extern "C" void mi_warning(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    format_and_drop(format, arguments);
    va_end(arguments);
}
