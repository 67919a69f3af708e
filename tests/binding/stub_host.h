// What the stub host module tells its tests.
#pragma once

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

// 1: the standalone renderer's module; 2: the preview renderer's. get_no_threads() returns it.
enum { STUB_STANDALONE = 1, STUB_PREVIEW = 2 };

typedef const char* (*StubText)();
typedef int (*StubCount)();
