// The declarations of the base material, lights and texture layer lay a parameter block out
// exactly as the C structs of this generation do.
#include <algorithm>
#include <cstddef>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "records.h"

namespace {

using nlohmann::json;

#if SHADER_INTERFACE_OLDER
// Serves as the key into structs.json and as the generation the library file has to name for
// itself, so it must change together with library_file and the structs compiled in.
const char* const generation = "older";
const char* const library_file = "skinworks.json";
#else
const char* const generation = "newer";
const char* const library_file = "base_newer.json";
#endif

// A file that can't be opened is reported by name first; parsing the empty stream then throws,
// which ends the test.
json read_json(const std::string& name) {
    std::ifstream in(std::string(DECLARATIONS_DIR) + "/" + name);
    EXPECT_TRUE(in) << name;
    return json::parse(in);
}

struct Extent {
    size_t size, align;
};

// Rounds up by division, so the alignment may be any number above 0: align_up(9, 4) is 12 and
// align_up(8, 4) stays 8.
size_t align_up(size_t offset, size_t align) {
    return (offset + align - 1) / align * align;
}

// Lays out declarations by the rules of the declaration format, for this generation.
class Layout {
  public:
    Layout(json structs, json own) : structs_(std::move(structs)), own_(std::move(own)) {}

    // Tries the plain types, then string and array, and takes any other name for a struct, whose
    // fields are laid out by recursion. An unknown name ends in a throwing look-up in
    // struct_fields, so a misspelt type fails the test.
    Extent of_type(const json& field) const {
        const std::string type = field.at("type");
        // Colours, vectors and transforms align like their 4-byte elements, not by their full
        // size: a color after one integer starts at 4, not at 16.
        static const std::map<std::string, Extent> plain = {
            {"integer", {4, 4}}, {"scalar", {4, 4}},     {"boolean", {4, 4}}, {"tag", {4, 4}},
            {"shader", {4, 4}},  {"texture", {4, 4}},    {"light", {4, 4}},   {"color", {16, 4}},
            {"vector", {12, 4}}, {"transform", {64, 4}},
        };
        if (auto found = plain.find(type); found != plain.end()) return found->second;
        if (type == "string") {
#if SHADER_INTERFACE_OLDER
            return {4, 4}; // a tag
#else
            return {sizeof(void*), alignof(void*)};
#endif
        }
        if (type == "array") { // start, count, then the in-place element or a pointer
#if SHADER_INTERFACE_OLDER
            // The two leading integers take 8 bytes and the first element follows in place. An
            // array of color is 8 + 16 = 24 bytes, one of integer 12. The element type is wrapped
            // in a small field object so that of_type can be used on it again.
            const Extent element = of_type(json{{"type", field.at("element")}});
            const size_t align = std::max<size_t>(4, element.align);
            return {align_up(align_up(8, element.align) + element.size, align), align};
#else
            // The element type doesn't matter here, since the block holds just a pointer: with
            // 8-byte pointers the extent is 8 + 8 = 16, aligned to 8.
            return {align_up(8, alignof(void*)) + sizeof(void*), alignof(void*)};
#endif
        }
        return of_fields(struct_fields(type)).extent;
    }

    struct Fields {
        std::map<std::string, size_t> offsets;
        Extent extent;
    };

    // Places the fields in declaration order, as a C compiler does. With 8-byte pointers, a
    // boolean followed by a string in the newer generation gives offsets 0 and 8 and size 16.
    // Alignment starts at 1, so an empty list has size 0 and no division by zero.
    Fields of_fields(const json& fields) const {
        Fields out{{}, {0, 1}};
        size_t offset = 0;
        for (const json& field : fields) {
            const Extent e = of_type(field);
            offset = align_up(offset, e.align);
            // Offsets are kept by name, so two fields of one name would leave the later offset
            // while both take up room.
            out.offsets[field.at("name")] = offset;
            offset += e.size;
            out.extent.align = std::max(out.extent.align, e.align);
        }
        // Pads the end to the strictest alignment, as sizeof does, so that elements of an array of
        // this struct stay aligned.
        out.extent.size = align_up(offset, out.extent.align);
        return out;
    }

    // The library's own structs win over those of the generation, and these over the common ones.
    // The last look-up throws when the name is in none of them.
    json struct_fields(const std::string& name) const {
        if (own_.contains(name)) return own_.at(name);
        if (structs_.at(generation).contains(name)) return structs_.at(generation).at(name);
        return structs_.at("common").at(name);
    }

  private:
    json structs_, own_;
};

// These three lists must name the members exactly as the declarations do. Whole maps are compared,
// so a field that stands on one side alone fails the test, and a new struct member has to be added
// here as well.
#define TEXTURE_LAYER_FIELDS(X)                                                                    \
    X(texture)                                                                                     \
    X(space)                                                                                       \
    X(weight_source)                                                                               \
    X(value_source) X(bump_type) X(blend) X(ambient_weight) X(diffuse_weight) X(specular_weight)   \
        X(transparency_weight) X(reflectivity_weight) X(bump_strength) X(u_step) X(v_step)         \
            X(u_step_edge) X(v_step_edge) X(keyed)
#define MATERIAL_FIELDS(X)                                                                         \
    X(mode)                                                                                        \
    X(ambient)                                                                                     \
    X(diffuse)                                                                                     \
    X(specular) X(ambience) X(shiny) X(transparency) X(reflectivity) X(ior) X(static_blur)         \
        X(static_blur_power) X(reflect_env_only) X(lights) X(diffuse_lights) X(textures)
#define LIGHT_FIELDS(X)                                                                            \
    X(color)                                                                                       \
    X(spot_direction)                                                                              \
    X(shadows) X(shadow_factor) X(attenuation) X(start) X(end) X(spot_inner_cos) X(spot_outer_cos)

// The trailing comma lets the expansions stand one after another inside a map's braces.
#define OFFSET_ENTRY(T, field) {#field, offsetof(T, field)},
#define LAYER_OFFSET(field) OFFSET_ENTRY(TextureLayer, field)
#define MATERIAL_OFFSET(field) OFFSET_ENTRY(MaterialParams, field)
#define LIGHT_OFFSET(field) OFFSET_ENTRY(LightParams, field)

const std::map<std::string, size_t> layer_offsets = {TEXTURE_LAYER_FIELDS(LAYER_OFFSET)};
const std::map<std::string, size_t> material_offsets = {MATERIAL_FIELDS(MATERIAL_OFFSET)};
const std::map<std::string, size_t> light_offsets = {LIGHT_FIELDS(LIGHT_OFFSET)};

// Comparing the maps as a whole finds missing, extra and shifted fields at once; the size adds the
// padding at the end, which no offset shows.
void expect_matches(const Layout::Fields& declared, const std::map<std::string, size_t>& offsets,
                    size_t size, const std::string& what) {
    EXPECT_EQ(declared.offsets, offsets) << what;
    EXPECT_EQ(declared.extent.size, size) << what;
}

TEST(Declarations, SharedRecordsMatchTheStructs) {
    const Layout layout(read_json("structs.json"), json::object());
    expect_matches(layout.of_fields(layout.struct_fields("texture_layer")), layer_offsets,
                   sizeof(TextureLayer), "texture_layer");
    expect_matches(layout.of_fields(layout.struct_fields("light_params")), light_offsets,
                   sizeof(LightParams), "light_params");
    expect_matches(layout.of_fields(layout.struct_fields("material")), material_offsets,
                   sizeof(MaterialParams), "material");
}

TEST(Declarations, BaseShadersMatchTheirBlocks) {
    const json library = read_json(library_file);
    EXPECT_EQ(library.at("generation"), generation);
    // The library's structs go in as the layout's own, so a parameter whose type is defined in the
    // library file resolves there before structs.json is asked.
    const Layout layout(read_json("structs.json"), library.at("structs"));
    const json& shaders = library.at("shaders");
    // The three shaders are held to one C struct, so a parameter added to one declaration has to
    // be added to the other two.
    for (const char* material : {"soft_material", "soft_material_photon", "soft_shadow"}) {
        expect_matches(layout.of_fields(shaders.at(material).at("parameters")), material_offsets,
                       sizeof(MaterialParams), material);
    }
    for (const char* light : {"soft_point", "soft_spot", "soft_infinite"}) {
        expect_matches(layout.of_fields(shaders.at(light).at("parameters")), light_offsets,
                       sizeof(LightParams), light);
    }
}

// A scene that leaves these out gets what a user expects.
TEST(Declarations, Defaults) {
    const json structs = read_json("structs.json");
    // Gives null both for a field that is not there and for one without a default, so either fails
    // the comparisons below.
    auto default_of = [](const json& fields, const std::string& name) {
        for (const json& field : fields) {
            if (field.at("name") == name) return field.value("default", json());
        }
        return json();
    };
    // Numbers in this JSON library compare by value, so a default written as 1.0 matches 1 as
    // well.
    EXPECT_EQ(default_of(structs.at(generation).at("material"), "ior"), 1);
    EXPECT_EQ(default_of(structs.at(generation).at("material"), "ambience"), json({1, 1, 1, 1}));
    EXPECT_EQ(default_of(structs.at("common").at("texture_layer"), "blend"), 1);
    EXPECT_EQ(default_of(structs.at("common").at("light_params"), "color"), json({1, 1, 1, 1}));
}

} // namespace
