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
// A string parameter is a character pointer in this build and a Tag in the other. The width of
// this field therefore shifts the offsets of tint, frame and wetness, which is why the struct uses
// the typedef.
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
    // Each name has its own tag, so a wrong order or a mixed-up lookup is visible in the filled
    // block.
    std::map<std::string, Tag> tags{{"sun", 11}, {"moon", 12}, {"stars", 13}, {"bricks", 21}};
    std::vector<std::string> strings;
    // An unknown name leaves its reason in error and yields 0. For "comet" the text is "no comet",
    // which the test of wrong values looks for in the exception.
    Tag tag_for(const std::string&, const std::string& name, std::string& error) override {
        auto it = tags.find(name);
        if (it == tags.end()) error = "no " + name;
        return it == tags.end() ? 0 : it->second;
    }
    // Tags are handed out by position: the first string stored gets 101, the second 102.
    // Subtracting 101 from a tag gives back the index into strings, as the test of filled blocks
    // does.
    Tag string_tag(const std::string& text) override {
        strings.push_back(text);
        return 100 + static_cast<Tag>(strings.size());
    }
};

} // namespace

TEST(Layout, EveryParameterSitsWhereTheCStructHasIt) {
    // Only the declarations are laid out here; no block is filled and no names need resolving.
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
    // The lookup goes by parameter name, so the order of the rows does not matter. The trace adds
    // the name to a failure, which would otherwise show bare numbers.
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(layout[f.name].offset, f.offset);
        EXPECT_EQ(layout[f.name].size, f.size);
    }
    // sizeof includes tail padding, so the declared block must be rounded up in the same way.
    EXPECT_EQ(layout.block_size, sizeof(Layered));
    // The loop above finds parameters that are misplaced; this count finds those that the fixture
    // declares and the table lacks.
    EXPECT_EQ(layout.parameters.size(), std::size(fields));
}

TEST(Layout, ABlockHoldsDefaultsValuesAndArrayElements) {
    const Declarations declarations = Declarations::load(fixture, generation);
    Names names;
    // Left out on purpose are mode, shiny and ior, which have defaults, and ambient and
    // diffuse_lights, which must come out as zero and as an empty array.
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
    // Stops the test on a wrong count, because the loop below reads elements 0 to 2.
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
    // An array that the parameters do not mention is empty, so a shader looping up to count does
    // nothing.
    EXPECT_EQ(b->material.diffuse_lights.count, 0);
    // Elements live inside the block, past its fixed part.
    const auto* base = static_cast<const unsigned char*>(block->data());
    const auto* element = reinterpret_cast<const unsigned char*>(second);
    EXPECT_GE(element, base + sizeof(Layered));
    // Less than size + 1 means at most size: the last element may end exactly where the block
    // ends.
    EXPECT_LT(element + sizeof(TextureLayer), base + block->size() + 1);
#if SHADER_INTERFACE_NEWER
    EXPECT_STREQ(b->name, "wet look");
    EXPECT_EQ(b->material.lights.start, 0);
#else
    // The block holds a tag here, not text. With one string stored the tag is 101, so the index is
    // 0; at() throws if the tag is out of range.
    EXPECT_EQ(names.strings.at(b->name - 101), "wet look");
    // Older arrays: start counts whole elements from the in-place slot.
    const auto* slot = reinterpret_cast<const unsigned char*>(b->material.lights.storage);
    EXPECT_GT(b->material.lights.start, 0);
    // start is in elements, so the byte distance is start times sizeof(Tag). Comparing byte
    // addresses checks array_element against that rule and not against itself.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(array_element(b->material.lights, 0)),
              slot + b->material.lights.start * sizeof(Tag));
#endif
}

TEST(Layout, WrongValuesAreNamed) {
    const Declarations declarations = Declarations::load(fixture, generation);
    Names names;
    // Each row breaks one parameter and gives a piece of the message that must name the trouble.
    // Matching a piece leaves the surrounding wording free to change.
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
            // Runs only if the wrong value got through; the loop then goes on to the remaining
            // rows.
            ADD_FAILURE() << "accepted";
        } catch (const SceneError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// An integer declared as a flag takes true and false as well as the numbers it always took.
TEST(Layout, AFlagTakesTrueAndFalseAndKeepsItsInteger) {
    const nlohmann::json document =
        nlohmann::json::parse(R"({"shaders": {"Switches": {"kinds": ["texture"],
        "parameters": [{"name": "count", "type": "integer"},
                       {"name": "julia", "type": "integer", "flag": true},
                       {"name": "newton", "type": "integer", "default": 1, "flag": true}]}}})");
    const Declarations declarations =
        Declarations::parse(document, "test", generation, project_structs());
    // The reference points into declarations, which must therefore outlive the loop below.
    const ShaderDeclaration& switches = *declarations.shader("Switches");
    Names names;
    struct Case {
        nlohmann::json params;
        // Expected values after filling. In the second row newton is left out and becomes its
        // default 1, while count has no default and becomes 0.
        int32_t count, julia, newton;
    } cases[] = {
        {{{"julia", true}, {"newton", false}}, 0, 1, 0},
        {{{"julia", false}}, 0, 0, 1},
        {{{"julia", 3}, {"count", 5}}, 5, 3, 1}, // a number is stored as it stands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.dump());
        auto block = fill_block(switches, c.params, generation, names, "test");
        // The three parameters are 32-bit integers declared one after another, so the block can be
        // read as a plain array: index 0 is count, 1 is julia, 2 is newton.
        const auto* fields = static_cast<const int32_t*>(block->data());
        EXPECT_EQ(fields[0], c.count);
        EXPECT_EQ(fields[1], c.julia);
        EXPECT_EQ(fields[2], c.newton);
    }
    try {
        // count carries no flag, so true must be refused and not quietly stored as 1.
        fill_block(switches, {{"count", true}}, generation, names, "test");
        ADD_FAILURE() << "a count took true";
    } catch (const SceneError& e) {
        EXPECT_NE(std::string(e.what()).find("parameter \"count\": expected an integer"),
                  std::string::npos)
            << e.what();
    }
    const nlohmann::json scalar_flag =
        nlohmann::json::parse(R"({"shaders": {"Bad": {"kinds": ["texture"],
        "parameters": [{"name": "zoom", "type": "scalar", "flag": true}]}}})");
    try {
        // The mistake is in the declaration itself, so parsing has to throw before there is any
        // block to fill.
        Declarations::parse(scalar_flag, "bad.json", generation, project_structs());
        ADD_FAILURE() << "a scalar flag was declared";
    } catch (const SceneError& e) {
        EXPECT_NE(std::string(e.what()).find("\"flag\" is true, for an integer field"),
                  std::string::npos)
            << e.what();
    }
}

#if SHADER_INTERFACE_NEWER
// The on/off integers of the project's own textures take true as well.
TEST(Layout, TheTexturesSwitchesTakeTrue) {
    const Declarations panelmark =
        Declarations::load(project_declarations_folder() / "panelmark.json", generation);
    Names names;
    const std::pair<const char*, const char*> switches[] = {
        {"PsychoTxt", "cycle_hue"},       {"FractTxt", "julia"},    {"CircleRect", "use_sum"},
        {"CircleTria", "use_difference"}, {"InterTxt", "periodic"}, {"KX_SportBalls", "dimples"},
    };
    // Only the switch under test is given a value; the remaining parameters of the texture are
    // left out.
    for (const auto& [shader, name] : switches) {
        SCOPED_TRACE(std::string(shader) + "." + name);
        const ShaderDeclaration& declaration = *panelmark.shader(shader);
        auto block = fill_block(declaration, {{name, true}}, generation, names, "test");
        int32_t stored = 0;
        // The offset is in bytes, so the address is worked out on unsigned char. Copying the bytes
        // reads the field without needing a C struct for the texture.
        std::memcpy(&stored,
                    static_cast<const unsigned char*>(block->data()) +
                        declaration.parameter(name)->offset,
                    sizeof stored);
        EXPECT_EQ(stored, 1);
    }
}
#endif
