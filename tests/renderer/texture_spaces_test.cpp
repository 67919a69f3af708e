// Texture spaces, in the generation this file is compiled for (it is built once per generation):
// spaces beyond the two of every mesh given per object, and a layer naming a space its object
// does not carry refused at load (its shader would read past the state's list).
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "accessors.h"
#include "fixture.h"
#include "renderer.h"

using namespace stand_in;
using test_support::provided;
using test_support::scene;

namespace {

struct LayeredParameters {
    ParamArray<TextureLayer> textures;
};

std::vector<Vector3> read_spaces;

// Reads the coordinate of each layer's space, as the texture steps do.
int layered_material(Color* result, RenderState* state, LayeredParameters* p) {
    if (state->ray_type == RAY_EYE)
        for (int k = 0; k < p->textures.count; ++k)
            read_spaces.push_back(state->texture_spaces[array_element(p->textures, k)->space]);
    *result = Color{1, 1, 1, 1};
    return 1;
}

const char* layered_declaration =
    R"({"parameters": [{"name": "textures", "type": "array", "element": "texture_layer"}]})";

// One pixel through the middle of a card at z = -2 whose object space is moved by (0, 0, 2).
std::string card_scene(const std::string& layers) {
    return std::string(R"({"generation": ")") + test_support::generation + R"(",
      "camera": {"resolution": [1, 1]}, "options": {"threads": 1},
      "shaders": {"m": {"shader": "layered", "params": {"textures": )" +
           layers + R"(}}},
      "objects": [{"name": "card", "shape": "quad", "material": "m",
                   "corners": [[-1, -1, 0], [1, -1, 0], [1, 1, 0], [-1, 1, 0]],
                   "transform": {"translate": [0, 0, -2]},
                   "texture_spaces": [{"from": "uv", "transform": {"scale": 4}},
                                      {"transform": {"translate": [1, 2, 3]}}]}]})";
}

} // namespace

TEST(TextureSpaces, EachLayerReadsTheSpaceItNames) {
    read_spaces.clear();
    Session session;
    session.provide_shader("layered", provided(layered_material, layered_declaration));
    session.load(scene(card_scene(R"([{"space": 0}, {"space": 1}, {"space": 2}, {"space": 3}])")));
    session.init();
    session.render(1);
    session.exit();
    ASSERT_EQ(read_spaces.size(), 4u);
    const Vector3 expected[] = {{0.5f, 0.5f, 0}, // the card's middle in (u, v)
                                {0, 0, 0},       // and in object space
                                {2, 2, 0},       // (u, v) scaled by 4
                                {1, 2, 3}};      // object space moved
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(read_spaces[k].x, expected[k].x, 1e-5);
        EXPECT_NEAR(read_spaces[k].y, expected[k].y, 1e-5);
        EXPECT_NEAR(read_spaces[k].z, expected[k].z, 1e-5);
    }
}

TEST(TextureSpaces, ALayerNamingASpaceTheObjectLacksIsRefusedAtLoad) {
    for (const char* space : {"4", "-1"}) {
        SCOPED_TRACE(space);
        read_spaces.clear();
        Session session;
        session.provide_shader("layered", provided(layered_material, layered_declaration));
        try {
            session.load(
                scene(card_scene(std::string(R"([{"space": 1}, {"space": )") + space + "}]")));
            ADD_FAILURE() << "loaded";
        } catch (const SceneError& e) {
            const std::string expected = std::string("shader instance \"m\" parameter "
                                                     "\"textures\"[1].space: object \"card\" has "
                                                     "no texture space ") +
                                         space + " (it has 0 to 3)";
            EXPECT_EQ(e.what(), expected);
        }
        EXPECT_TRUE(read_spaces.empty());
    }
}
