// The shared layer records of the base displacement and environment shaders (with the shaders'
// own structs), and the pointer slot, laid out and filled in the generation this file is compiled
// for (it is built once per generation): offsets as the C structs have them, elements where the
// array's rule finds them.
#include <cstddef>
#include <fstream>
#include <gtest/gtest.h>

#include "accessors.h"
#include "declarations.h"
#include "displacement.h"
#include "environment.h"

using namespace stand_in;

namespace {

#if SHADER_INTERFACE_NEWER
// This value has to agree with the macro that shaped the C structs in the same build. If the two
// differed, declarations of one generation would be measured against structs of the other.
constexpr Generation generation = Generation::newer;
#else
constexpr Generation generation = Generation::older;
#endif

// A slot an init fills with an address, between two 32-bit fields.
struct Slotted {
    // Where a pointer takes 8 bytes, the int in front forces 4 bytes of padding: film starts at 8,
    // after at 16, and the struct ends at 24 with its tail padding. A layout that merely added up
    // field sizes would put film at 4.
    int before;
    void* film;
    int after;
};

struct Textures : NameResolver {
    // An unknown name is reported through error together with a 0 tag. The two known tags differ,
    // so elements stored in the wrong order show up in the tests.
    Tag tag_for(const std::string&, const std::string& name, std::string& error) override {
        if (name == "sky") return 7;
        if (name == "dirt") return 8;
        error = "no texture named \"" + name + "\"";
        return 0;
    }
    Tag string_tag(const std::string&) override { return 0; }
};

class LayerArrays : public ::testing::Test {
  protected:
    // GoogleTest runs this before each test, so every test parses its own declarations. The inline
    // document names displace_layer and env_layer without defining them; their fields come from
    // structs.json, passed along as shared.
    void SetUp() override {
        std::ifstream in(project_declarations_folder() / "structs.json");
        const nlohmann::json shared = nlohmann::json::parse(in);
        const nlohmann::json document = nlohmann::json::parse(R"({"shaders": {
          "displace": {"kinds": ["displacement"], "parameters": [
            {"name": "layers", "type": "array", "element": "displace_layer"}]},
          "env_sphere": {"kinds": ["environment"], "parameters": [{"name": "rotation", "type": "scalar"},
            {"name": "layers", "type": "array", "element": "env_layer"}]},
          "slotted": {"kinds": ["material"], "parameters": [{"name": "before", "type": "integer"},
            {"name": "film", "type": "pointer"}, {"name": "after", "type": "integer"}]}}})");
        declarations = Declarations::parse(document, "test", generation, shared);
    }
    // The returned pointer owns the block. Struct and element pointers taken from data() point
    // into it, so the caller must keep it alive while reading them. A value that does not fit its
    // parameter ends in a SceneError.
    std::unique_ptr<ParameterBlock> fill(const char* shader, const nlohmann::json& params) {
        return fill_block(*declarations.shader(shader), params, generation, textures, "test");
    }
    // The block's elements lie past its fixed part, inside the block.
    template <class Block, class Element>
    void expect_inside(const ParameterBlock& block, const Element* element) {
        // The const_cast is there to call data() on a const block; the address is used for
        // comparison and nothing is written through it.
        const auto* base =
            static_cast<const unsigned char*>(const_cast<ParameterBlock&>(block).data());
        const auto* at = reinterpret_cast<const unsigned char*>(element);
        // Both bounds allow equality: an element may begin on the first byte after the fixed part,
        // and its end may coincide with the end of the block.
        EXPECT_GE(at, base + sizeof(Block));
        EXPECT_LE(at + sizeof(Element), base + block.size());
    }
    Declarations declarations;
    Textures textures;
};

} // namespace

// The compiler's offsetof and sizeof are the reference, so a changed struct or declaration fails
// here before any shader reads a shifted field. For the layer arrays the size is that of the slot
// in the fixed part, not of the elements.
TEST_F(LayerArrays, DeclaredLikeTheirStructs) {
    struct Case {
        const char* shader;
        size_t block;
        const char* field;
        size_t offset, size;
    } cases[] = {
        {"displace", sizeof(DisplaceParams), "layers", offsetof(DisplaceParams, layers),
         sizeof(DisplaceParams::layers)},
        {"env_sphere", sizeof(EnvSphereParams), "layers", offsetof(EnvSphereParams, layers),
         sizeof(EnvSphereParams::layers)},
        {"slotted", sizeof(Slotted), "film", offsetof(Slotted, film), sizeof(Slotted::film)},
        {"slotted", sizeof(Slotted), "after", offsetof(Slotted, after), sizeof(Slotted::after)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shader) + "." + c.field);
        const ShaderDeclaration& d = *declarations.shader(c.shader);
        EXPECT_EQ(d.block_size, c.block);
        // An assertion that stops the test, because the next two lines dereference the result.
        ASSERT_NE(d.parameter(c.field), nullptr);
        EXPECT_EQ(d.parameter(c.field)->offset, c.offset);
        EXPECT_EQ(d.parameter(c.field)->type->size, c.size);
    }
}

TEST_F(LayerArrays, ElementsAreFoundByTheArrayRule) {
    // The second layer leaves out weight, so that its default can be read back below, while the
    // first one sets it to 0.5.
    auto displace = fill("displace", {{"layers",
                                       {{{"texture", "dirt"}, {"space", 1}, {"weight", 0.5}},
                                        {{"texture", "sky"}, {"value_source", 1}}}}});
    const auto* d = static_cast<const DisplaceParams*>(displace->data());
    // The count must hold before elements are fetched, since array_element is then asked for index
    // 1.
    ASSERT_EQ(d->layers.count, 2);
    const DisplaceLayer* first = array_element(d->layers, 0);
    const DisplaceLayer* second = array_element(d->layers, 1);
    EXPECT_EQ(first->texture, 8u);
    EXPECT_EQ(first->space, 1);
    EXPECT_FLOAT_EQ(first->weight, 0.5f);
    EXPECT_EQ(second->texture, 7u);
    EXPECT_EQ(second->value_source, 1);
    EXPECT_FLOAT_EQ(second->weight, 1); // the default
    // The last element is the one that would run over the end if the block had been sized for too
    // few elements.
    expect_inside<DisplaceParams>(*displace, second);

    auto env = fill("env_sphere", {{"rotation", 1.5},
                                   {"layers",
                                    {{{"texture", "sky"}, {"weight_source", 2}},
                                     {{"texture", "dirt"}, {"weight", 0.25}},
                                     {{"texture", "sky"}, {"weight", 0}}}}});
    const auto* e = static_cast<const EnvSphereParams*>(env->data());
    EXPECT_FLOAT_EQ(e->rotation, 1.5f);
    ASSERT_EQ(e->layers.count, 3);
    EXPECT_EQ(array_element(e->layers, 0)->weight_source, 2);
    EXPECT_FLOAT_EQ(array_element(e->layers, 1)->weight, 0.25f);
    // A weight of 0 written in the scene has to arrive as 0; it must not be taken for a value left
    // out.
    EXPECT_FLOAT_EQ(array_element(e->layers, 2)->weight, 0);
    EXPECT_EQ(array_element(e->layers, 2)->texture, 7u);
    expect_inside<EnvSphereParams>(*env, array_element(e->layers, 2));
#if SHADER_INTERFACE_OLDER
    // In place: element k is entry start + k counted from the slot in the fixed part.
    EXPECT_EQ(array_element(e->layers, 0), &e->layers.storage[0] + e->layers.start);
    // A start of 0 would place element 0 on the slot itself, which belongs to the fixed part.
    EXPECT_GT(e->layers.start, 0);
#endif
}

TEST_F(LayerArrays, APointerSlotIsNullAtLoadAndTakesNoValue) {
    // The neighbours get values other than zero, so a pointer written at the wrong offset would
    // disturb 3 or 4.
    auto block = fill("slotted", {{"before", 3}, {"after", 4}});
    const auto* s = static_cast<const Slotted*>(block->data());
    EXPECT_EQ(s->before, 3);
    EXPECT_EQ(s->film, nullptr);
    EXPECT_EQ(s->after, 4);
    try {
        fill("slotted", {{"film", 12}});
        // Reached when fill returns instead of throwing, which turns silent acceptance into a
        // failure.
        ADD_FAILURE() << "a value for the pointer slot was accepted";
    } catch (const SceneError& e) {
        EXPECT_NE(std::string(e.what()).find("parameter \"film\": a pointer slot takes no value"),
                  std::string::npos)
            << e.what();
    }
}
