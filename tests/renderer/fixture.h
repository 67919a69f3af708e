// Helpers for renderer tests: scenes from JSON text, shaders that live in the test program.
#pragma once

#include <gtest/gtest.h>
#include <string>

#include "stand_in.h"

namespace test_support {

// The generation of the host a test program is linked with, as scene files name it.
#if SHADER_INTERFACE_NEWER
constexpr const char* generation = "newer";
#else
constexpr const char* generation = "older";
#endif

// A scene from JSON text, generation and libraries as the text says.
inline stand_in::Scene scene(const std::string& text) {
    return stand_in::parse_scene(text, "test", ".");
}

template <class Function>
stand_in::ProvidedShader provided(Function function,
                                  const char* declaration = "{\"parameters\": []}",
                                  void* init = nullptr, void* exit = nullptr) {
    stand_in::ProvidedShader p;
    p.function = reinterpret_cast<void*>(function);
    p.init = init;
    p.exit = exit;
    p.declaration = declaration;
    return p;
}

} // namespace test_support
