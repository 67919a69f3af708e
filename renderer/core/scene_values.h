// Numbers read from scene JSON, checked before any conversion: finite, within the range of the
// field they go into, and within the renderer's caps (listed in renderer/README.md).
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "scene.h"

namespace stand_in {

// Caps on what a scene may ask for: every one bounds memory or time.
inline constexpr long long pixel_budget = 1LL << 26; // x resolution times y resolution
inline constexpr int longest_side = 16384;
inline constexpr int most_samples = 1024;   // options.samples and each light's samples
inline constexpr int longest_list = 4096;   // scene lists and array parameters
inline constexpr int frame_limit = 1000000; // frames lie in -frame_limit..frame_limit
inline constexpr int thread_number_offset_limit = 1 << 30;
inline constexpr int deepest_nesting = 64;                  // arrays and objects in a scene file
inline constexpr long long largest_scene_file = 64LL << 20; // bytes

// Throws SceneError "where: what".
[[noreturn]] void scene_fail(const std::string& where, const std::string& what);

// A number that a 32-bit float holds: finite, at most FLT_MAX in size.
float single_precision(const nlohmann::json& value, const std::string& where);
// A whole number in lowest..highest, checked before it is narrowed.
long long whole_number(const nlohmann::json& value, const std::string& where, long long lowest,
                       long long highest);
// A list of at most longest_list entries.
void check_list_length(const nlohmann::json& list, const std::string& where);

} // namespace stand_in
