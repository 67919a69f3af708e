// The renderer's message functions, for helpers that are built once for both interface
// generations: both declare them alike (older/renderer.h, newer/renderer.h).
#pragma once

extern "C" __attribute__((visibility("default"))) void mi_info(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
extern "C" __attribute__((visibility("default"))) void mi_warning(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
