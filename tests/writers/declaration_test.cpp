// The output shaders' declarations lay their parameter blocks out as the C structs do.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <nlohmann/json.hpp>

#include "output_params.h"

namespace {

// Bytes one declared parameter takes and the boundary it must start on. storage_of derives it from
// the JSON type name, and offsets_of chains these into a layout that CHECK_BLOCK compares with the
// real struct.
struct Placement {
    size_t size, alignment;
};

// Storage of a declared type in a newer-generation block.
Placement storage_of(const nlohmann::json& parameter) {
    const std::string type = parameter.at("type");
    if (type == "integer" || type == "boolean" || type == "scalar") return {4, 4};
    // Aligned to 4 despite its 16 bytes, so a color after a single integer starts at 4, not 16.
    if (type == "color") return {16, 4};
    if (type == "string") return {sizeof(const char*), alignof(const char*)};
    // One instantiation stands for arrays of whatever element; the declared element type is not
    // looked at here.
    if (type == "array") return {sizeof(ParamArray<int>), alignof(ParamArray<int>)};
    ADD_FAILURE() << "type " << type << " is not laid out here";
    // ADD_FAILURE does not stop the test, so the caller still divides by this alignment: it must
    // not be 0.
    return {0, 1};
}

// Offsets of the parameters in order and the block's size, by the C layout rules.
std::vector<size_t> offsets_of(const nlohmann::json& parameters, size_t& size) {
    std::vector<size_t> offsets;
    size_t at = 0, largest = 1;
    for (const nlohmann::json& parameter : parameters) {
        const Placement p = storage_of(parameter);
        // Rounds up to the next multiple of the alignment: with 8-byte pointers, a string after a
        // string and an integer moves from 12 to (12 + 7) / 8 * 8 = 16.
        at = (at + p.alignment - 1) / p.alignment * p.alignment;
        offsets.push_back(at);
        at += p.size;
        largest = std::max(largest, p.alignment);
    }
    // Tail padding up to the strictest member, as sizeof counts it: a string and an integer end at
    // 12 but give 16.
    size = (at + largest - 1) / largest * largest;
    return offsets;
}

nlohmann::json shaders() {
    std::ifstream in(DECLARATIONS_PATH);
    // The result is a copy, so it outlives the parsed document. A file that can't be opened or a
    // missing key throws, which fails the test.
    return nlohmann::json::parse(in).at("shaders");
}

// Comparing whole vectors also catches a parameter too many or too few. Names are not compared, so
// two neighbours of equal storage could swap unnoticed here.
#define CHECK_BLOCK(shader, T, ...)                                                                \
    do {                                                                                           \
        const nlohmann::json all = shaders();                                                      \
        const nlohmann::json& parameters = all.at(shader).at("parameters");                        \
        size_t size = 0;                                                                           \
        const std::vector<size_t> offsets = offsets_of(parameters, size);                          \
        const std::vector<size_t> expected = {FIELD_ORDER_OFFSETS(T, __VA_ARGS__)};                \
        EXPECT_EQ(offsets, expected) << shader;                                                    \
        EXPECT_EQ(size, sizeof(T)) << shader;                                                      \
    } while (0)

TEST(OutputShaderDeclarations, MatchTheParameterBlocks) {
    CHECK_BLOCK("MultiFormat", MultiFormatParams, base_name, digits, jpeg_quality, write_tga,
                write_tif, write_jpg, write_yuv, write_bmp, write_sgi, sgi_16bit, write_pic,
                compress, frame_dot_padded, frame_dot_plain, spare, no_alpha, alpha_in_file);
    CHECK_BLOCK("ShowHide", ShowHideParams, labels, invert, color);
    CHECK_BLOCK("Zpictopic", ZpictopicParams, base_name, near_grey, far_grey, auto_near, spare_a,
                auto_far, spare_b, near_depth, far_depth);
}

TEST(OutputShaderDeclarations, NamesFollowTheStructs) {
    // Order matters: this is the struct's field order, which the offsets alone can't tell apart
    // among parameters of the same type.
    const std::vector<std::string> multi_format = {
        "base_name", "digits",       "jpeg_quality",     "write_tga",       "write_tif",
        "write_jpg", "write_yuv",    "write_bmp",        "write_sgi",       "sgi_16bit",
        "write_pic", "compress",     "frame_dot_padded", "frame_dot_plain", "spare",
        "no_alpha",  "alpha_in_file"};
    const nlohmann::json all = shaders();
    std::vector<std::string> declared;
    for (const auto& parameter : all.at("MultiFormat").at("parameters"))
        declared.push_back(parameter.at("name"));
    EXPECT_EQ(declared, multi_format);
    // The layout check treats all arrays alike, so the element type needs its own expectation.
    EXPECT_EQ(all.at("ShowHide").at("parameters").at(0).at("element"), "integer");
}

} // namespace
