// Blocks laid out from declarations against the C structs they stand for, in the generation this
// file is compiled for (it is built once per generation).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

#include "accessors.h"
#include "declarations.h"

using namespace stand_in;

namespace {

#if SHADER_INTERFACE_NEWER
constexpr Generation generation = Generation::newer;
const char* fixture = LAYOUT_FIXTURE_NEWER;
typedef const char* StringField;
#else
constexpr Generation generation = Generation::older;
const char* fixture = LAYOUT_FIXTURE_OLDER;
typedef Tag StringField;
#endif

// The shader's C struct: the material block, then its own fields.
struct Layered {
    MaterialParams material;
    StringField name;
    Vector3 tint;
    Matrix frame;
    float wetness;
};

struct Names : NameResolver {
    std::map<std::string, Tag> tags{{"sun", 11}, {"moon", 12}, {"stars", 13}, {"bricks", 21}};
    std::vector<std::string> strings;
    Tag tag_for(const std::string&, const std::string& name, std::string& error) override {
        auto it = tags.find(name);
        if (it == tags.end()) error = "no " + name;
        return it == tags.end() ? 0 : it->second;
    }
    Tag string_tag(const std::string& text) override {
        strings.push_back(text);
        return 100 + static_cast<Tag>(strings.size());
    }
};

} // namespace

TEST(Layout, EveryParameterSitsWhereTheCStructHasIt) {
    const DeclaredLayout layout = declared_layout(fixture, "Layered", generation);
    struct Field {
        const char* name;
        size_t offset, size;
    } fields[] = {
#define FIELD(member, name) {name, offsetof(Layered, member), sizeof(Layered::member)}
        FIELD(material.mode, "mode"),
        FIELD(material.ambient, "ambient"),
        FIELD(material.diffuse, "diffuse"),
        FIELD(material.specular, "specular"),
        FIELD(material.ambience, "ambience"),
        FIELD(material.shiny, "shiny"),
        FIELD(material.transparency, "transparency"),
        FIELD(material.reflectivity, "reflectivity"),
        FIELD(material.ior, "ior"),
        FIELD(material.static_blur, "static_blur"),
        FIELD(material.static_blur_power, "static_blur_power"),
        FIELD(material.reflect_env_only, "reflect_env_only"),
        FIELD(material.lights, "lights"),
        FIELD(material.diffuse_lights, "diffuse_lights"),
        FIELD(material.textures, "textures"),
        FIELD(name, "name"),
        FIELD(tint, "tint"),
        FIELD(frame, "frame"),
        FIELD(wetness, "wetness"),
#undef FIELD
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(layout[f.name].offset, f.offset);
        EXPECT_EQ(layout[f.name].size, f.size);
    }
    EXPECT_EQ(layout.block_size, sizeof(Layered));
    EXPECT_EQ(layout.parameters.size(), std::size(fields));
}

TEST(Layout, ABlockHoldsDefaultsValuesAndArrayElements) {
    const Declarations declarations = Declarations::load(fixture, generation);
    Names names;
    const nlohmann::json params = {{"diffuse", {0.25, 0.5, 0.75, 1}},
                                   {"lights", {"sun", "moon", "stars"}},
                                   {"textures",
                                    {{{"texture", "bricks"}, {"space", 1}, {"diffuse_weight", 0.5}},
                                     {{"texture", "bricks"}, {"keyed", true}}}},
                                   {"name", "wet look"},
                                   {"tint", {1, 2, 3}}};
    auto block = fill_block(*declarations.shader("Layered"), params, generation, names, "test");
    const auto* b = static_cast<const Layered*>(block->data());
    EXPECT_EQ(b->material.mode, 2);         // default
    EXPECT_FLOAT_EQ(b->material.shiny, 20); // default
    EXPECT_FLOAT_EQ(b->material.ior, 1);    // default
    EXPECT_FLOAT_EQ(b->material.diffuse.g, 0.5f);
    EXPECT_FLOAT_EQ(b->material.ambient.a, 0); // left out, no default: zero
    EXPECT_FLOAT_EQ(b->tint.z, 3);
    ASSERT_EQ(b->material.lights.count, 3);
    const Tag expected[] = {11, 12, 13};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(*array_element(b->material.lights, k), expected[k]);
    ASSERT_EQ(b->material.textures.count, 2);
    const TextureLayer* first = array_element(b->material.textures, 0);
    const TextureLayer* second = array_element(b->material.textures, 1);
    EXPECT_EQ(first->texture, 21u);
    EXPECT_EQ(first->space, 1);
    EXPECT_FLOAT_EQ(first->diffuse_weight, 0.5f);
    EXPECT_FLOAT_EQ(first->blend, 1); // a record field's default
    EXPECT_EQ(second->keyed, 1);
    EXPECT_EQ(b->material.diffuse_lights.count, 0);
    // Elements live inside the block, past its fixed part.
    const auto* base = static_cast<const unsigned char*>(block->data());
    const auto* element = reinterpret_cast<const unsigned char*>(second);
    EXPECT_GE(element, base + sizeof(Layered));
    EXPECT_LT(element + sizeof(TextureLayer), base + block->size() + 1);
#if SHADER_INTERFACE_NEWER
    EXPECT_STREQ(b->name, "wet look");
    EXPECT_EQ(b->material.lights.start, 0);
#else
    EXPECT_EQ(names.strings.at(b->name - 101), "wet look");
    // Older arrays: start counts whole elements from the in-place slot.
    const auto* slot = reinterpret_cast<const unsigned char*>(b->material.lights.storage);
    EXPECT_GT(b->material.lights.start, 0);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(array_element(b->material.lights, 0)),
              slot + b->material.lights.start * sizeof(Tag));
#endif
}

TEST(Layout, WrongValuesAreNamed) {
    const Declarations declarations = Declarations::load(fixture, generation);
    Names names;
    struct Case {
        nlohmann::json params;
        const char* message;
    } cases[] = {
        {{{"mode", 1.5}}, "parameter \"mode\": expected an integer"},
        {{{"lights", {"sun", "comet"}}}, "no comet"},
        {{{"textures", {{{"textur", "bricks"}}}}}, "unknown field \"textur\""},
        {{{"tint", {1, 2}}}, "expected a vector"},
        {{{"frame", {1, 2, 3}}}, "expected a transform of 16 numbers"},
        {{{"glossy", 1}}, "unknown parameter \"glossy\""},
        {{{"name", 7}}, "expected a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.dump());
        try {
            fill_block(*declarations.shader("Layered"), c.params, generation, names, "test");
            ADD_FAILURE() << "accepted";
        } catch (const SceneError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// The project's shared records (declarations/structs.json), each one that is declared so far.
namespace {
struct FieldOffset {
    const char* name;
    size_t offset;
};
#define AT(T, f)                                                                                   \
    FieldOffset {                                                                                  \
#f, offsetof(T, f)                                                                         \
    }
const std::vector<FieldOffset> placement_fields = {
    AT(TexturePlacement, texture),     AT(TexturePlacement, u_repeat),
    AT(TexturePlacement, v_repeat),    AT(TexturePlacement, u_alternate),
    AT(TexturePlacement, v_alternate), AT(TexturePlacement, swap_uv),
    AT(TexturePlacement, u_min),       AT(TexturePlacement, u_max),
    AT(TexturePlacement, v_min),       AT(TexturePlacement, v_max),
    AT(TexturePlacement, transform),   AT(TexturePlacement, u_wrap),
    AT(TexturePlacement, v_wrap),      AT(TexturePlacement, mode)};
const std::vector<FieldOffset> layer_fields = {AT(TextureLayer, texture),
                                               AT(TextureLayer, space),
                                               AT(TextureLayer, weight_source),
                                               AT(TextureLayer, value_source),
                                               AT(TextureLayer, bump_type),
                                               AT(TextureLayer, blend),
                                               AT(TextureLayer, ambient_weight),
                                               AT(TextureLayer, diffuse_weight),
                                               AT(TextureLayer, specular_weight),
                                               AT(TextureLayer, transparency_weight),
                                               AT(TextureLayer, reflectivity_weight),
                                               AT(TextureLayer, bump_strength),
                                               AT(TextureLayer, u_step),
                                               AT(TextureLayer, v_step),
                                               AT(TextureLayer, u_step_edge),
                                               AT(TextureLayer, v_step_edge),
                                               AT(TextureLayer, keyed)};
const std::vector<FieldOffset> light_fields = {
    AT(LightParams, color),         AT(LightParams, spot_direction),
    AT(LightParams, shadows),       AT(LightParams, shadow_factor),
    AT(LightParams, attenuation),   AT(LightParams, start),
    AT(LightParams, end),           AT(LightParams, spot_inner_cos),
    AT(LightParams, spot_outer_cos)};
const std::vector<FieldOffset> material_fields = {AT(MaterialParams, mode),
                                                  AT(MaterialParams, ambient),
                                                  AT(MaterialParams, diffuse),
                                                  AT(MaterialParams, specular),
                                                  AT(MaterialParams, ambience),
                                                  AT(MaterialParams, shiny),
                                                  AT(MaterialParams, transparency),
                                                  AT(MaterialParams, reflectivity),
                                                  AT(MaterialParams, ior),
                                                  AT(MaterialParams, static_blur),
                                                  AT(MaterialParams, static_blur_power),
                                                  AT(MaterialParams, reflect_env_only),
                                                  AT(MaterialParams, lights),
                                                  AT(MaterialParams, diffuse_lights),
                                                  AT(MaterialParams, textures)};
#undef AT
} // namespace

TEST(Layout, SharedRecordsMatchTheInterfaceStructs) {
    const std::filesystem::path file = project_declarations_folder() / "structs.json";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no declarations/structs.json yet";
    std::ifstream in(file);
    const nlohmann::json shared = nlohmann::json::parse(in);
    struct Record {
        const char* name;
        size_t size;
        const std::vector<FieldOffset>& fields;
    } records[] = {{"placement", sizeof(TexturePlacement), placement_fields},
                   {"texture_layer", sizeof(TextureLayer), layer_fields},
                   {"light_params", sizeof(LightParams), light_fields},
                   {"material", sizeof(MaterialParams), material_fields}};
    int checked = 0;
    for (const Record& r : records) {
        const bool declared = (shared.contains("common") && shared["common"].contains(r.name)) ||
                              (shared.contains(generation_name(generation)) &&
                               shared[generation_name(generation)].contains(r.name));
        if (!declared) continue;
        SCOPED_TRACE(r.name);
        const nlohmann::json document = {
            {"shaders", {{"one", {{"parameters", {{{"name", "r"}, {"type", r.name}}}}}}}}};
        const Declarations d = Declarations::parse(document, r.name, generation, shared);
        const DeclaredType& type = *d.shader("one")->parameter("r")->type;
        EXPECT_EQ(type.size, r.size);
        ASSERT_EQ(type.fields.size(), r.fields.size());
        // The C record's own order: the material's differs between the generations.
        std::vector<FieldOffset> in_order = r.fields;
        std::sort(in_order.begin(), in_order.end(),
                  [](const FieldOffset& a, const FieldOffset& b) { return a.offset < b.offset; });
        for (size_t i = 0; i < in_order.size(); ++i) {
            EXPECT_EQ(type.fields[i].name, in_order[i].name);
            EXPECT_EQ(type.fields[i].offset, in_order[i].offset) << in_order[i].name;
        }
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "structs.json declares none of the shared records yet";
}
