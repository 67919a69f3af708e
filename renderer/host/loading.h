// The steps of loading a scene into the host that live beside the session: finding and opening
// the libraries, and resolving each shader instance's functions and declaration.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host.h"

namespace stand_in {

// One clear message about the scene being loaded.
[[noreturn]] void fail(const std::string& what);

// The file of this host module.
std::filesystem::path own_file();

// Opens the scene's libraries in order and hands each the module's handle; found_in gets the
// folder of each.
void load_libraries(Host& host, std::vector<std::filesystem::path>& found_in);

// The functions and the declaration of an instance's shader: provided by the test program, from
// a library of the scene, or (newer) from the base shaders of this module.
void resolve_shader(Host& host, ShaderInstance& s,
                    const std::vector<std::filesystem::path>& library_places);

} // namespace stand_in
