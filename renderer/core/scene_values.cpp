/*
 * Turns JSON values into range-checked numbers and caps list sizes; a failed check throws through
 * one shared helper, so code after a check can rely on the value having passed.
 */
#include "scene_values.h"

#include <cfloat>
#include <cmath>

namespace stand_in {

void scene_fail(const std::string& where, const std::string& what) {
    throw SceneError(where + ": " + what);
}

float single_precision(const nlohmann::json& value, const std::string& where) {
    if (!value.is_number()) scene_fail(where, "expected a number");
    const double v = value.get<double>();
    // Compared while still a double: 1e39 is finite here but exceeds FLT_MAX, so it must be caught
    // before the cast. Tiny values pass and may round to zero.
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX)
        scene_fail(where, "must lie within the single-precision range (3.4e38 at most)");
    return static_cast<float>(v);
}

// Both bounds are inclusive. Their signs are tested before the casts to uint64_t, where -1 would
// wrap to the largest value; with lowest -5, an unsigned 3 passes without that cast.
long long whole_number(const nlohmann::json& value, const std::string& where, long long lowest,
                       long long highest) {
    if (!value.is_number_integer()) scene_fail(where, "expected an integer");
    // An unsigned value may not fit a signed 64-bit one: compare it as unsigned first.
    const bool fits = value.is_number_unsigned()
                          ? highest >= 0 && value.get<uint64_t>() <= uint64_t(highest) &&
                                (lowest <= 0 || value.get<uint64_t>() >= uint64_t(lowest))
                          : value.get<int64_t>() >= lowest && value.get<int64_t>() <= highest;
    if (!fits)
        scene_fail(where, "must lie in " + std::to_string(lowest) + ".." + std::to_string(highest));
    return value.is_number_unsigned() ? static_cast<long long>(value.get<uint64_t>())
                                      : value.get<int64_t>();
}

// Checks the count alone: 4096 entries pass, 4097 throw.
void check_list_length(const nlohmann::json& list, const std::string& where) {
    if (list.size() > static_cast<size_t>(longest_list))
        scene_fail(where, "a list of " + std::to_string(list.size()) +
                              " entries, above the cap of " + std::to_string(longest_list));
}

} // namespace stand_in
