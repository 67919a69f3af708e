// One shader instance on several objects, in the generation this file is compiled for (it is
// built once per generation): each object has its own copy, whose instance init runs once with
// that object as instance_tag, whose block is its own, and which its hits and its volume name.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "fixture.h"
#include "renderer.h"

using namespace stand_in;
using test_support::provided;
using test_support::scene;

namespace {

struct ContainerParameters {
    float weight;
    int written_at_init; // what the init wrote, as a container's flag slot
};

struct InitSeen {
    bool volume;
    Tag object, instance, volume_tag;
    ContainerParameters* block;
    float weight;
};
std::vector<InitSeen> inits;
int shader_inits = 0, instance_exits = 0;
std::map<Tag, Tag> instance_on_object; // object hit -> instance the material call names
std::map<Tag, int> written_on_object;  // object hit -> what its block holds at render

template <bool volume> void container_init(RenderState* state, void* parameters, int* request) {
    auto* p = static_cast<ContainerParameters*>(parameters);
    if (!p) {
        ++shader_inits;
        *request = 1;
        return;
    }
    inits.push_back({volume, state->instance_tag, state->current_shader->instance,
                     state->volume_tag, p, p->weight});
    p->written_at_init = static_cast<int>(state->instance_tag);
}
void container_exit(RenderState*, void* parameters) {
    if (parameters) ++instance_exits;
}
int container_material(Color* result, RenderState* state, ContainerParameters* p) {
    if (state->ray_type == RAY_EYE) {
        instance_on_object[state->instance_tag] = state->current_shader->instance;
        written_on_object[state->instance_tag] = p->written_at_init;
    }
    *result = Color{p->weight, 0, 0, 1};
    return 1;
}
int container_volume(Color*, RenderState*, void*) {
    return 1;
}

const char* declaration = R"({"parameters": [{"name": "weight", "type": "scalar"},
                                             {"name": "written_at_init", "type": "integer"}]})";

} // namespace

TEST(SharedInstances, EachObjectGetsItsOwnCopyWithItsOwnInstanceInit) {
    inits.clear();
    instance_on_object.clear();
    written_on_object.clear();
    shader_inits = instance_exits = 0;
    Session session;
    session.provide_shader("box_mat", provided(container_material, declaration,
                                               reinterpret_cast<void*>(container_init<false>),
                                               reinterpret_cast<void*>(container_exit)));
    session.provide_shader("box_vol", provided(container_volume, declaration,
                                               reinterpret_cast<void*>(container_init<true>),
                                               reinterpret_cast<void*>(container_exit)));
    // Three cards side by side across a 3 x 1 frame: the left and right share "mat" and "vol",
    // the middle one has "other".
    session.load(scene(std::string(R"({"generation": ")") + test_support::generation + R"(",
      "camera": {"resolution": [3, 1], "aperture": 1.5},
      "options": {"threads": 1},
      "shaders": {"mat": {"shader": "box_mat", "params": {"weight": 0.25}},
                  "vol": {"shader": "box_vol", "params": {"weight": 0.5}},
                  "other": {"shader": "box_mat", "params": {"weight": 0.75}}},
      "objects": [
        {"name": "left", "shape": "quad", "material": "mat", "volume": "vol",
         "corners": [[-3, -1, -2], [-0.6, -1, -2], [-0.6, 1, -2], [-3, 1, -2]]},
        {"name": "middle", "shape": "quad", "material": "other",
         "corners": [[-0.4, -1, -2], [0.4, -1, -2], [0.4, 1, -2], [-0.4, 1, -2]]},
        {"name": "right", "shape": "quad", "material": "mat", "volume": "vol",
         "corners": [[0.6, -1, -2], [3, -1, -2], [3, 1, -2], [0.6, 1, -2]]}]})"));
    const Tag left = session.tag("left"), middle = session.tag("middle"),
              right = session.tag("right");
    session.init();
    EXPECT_EQ(shader_inits, 2); // once per shader, not per copy
    // In the scene's order (its instances by name), each copy right after its original.
    ASSERT_EQ(inits.size(), 5u);
    const std::vector<std::pair<bool, Tag>> expected = {
        {false, left}, {false, right}, {false, middle}, {true, left}, {true, right}};
    for (size_t i = 0; i < inits.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(inits[i].volume, expected[i].first);
        EXPECT_EQ(inits[i].object, expected[i].second);
        EXPECT_EQ(inits[i].volume_tag, inits[i].volume ? inits[i].instance : 0);
    }
    // The copies: other tags and blocks, the same parameters.
    EXPECT_EQ(inits[0].instance, session.tag("mat"));
    EXPECT_NE(inits[1].instance, inits[0].instance);
    EXPECT_NE(inits[1].block, inits[0].block);
    EXPECT_EQ(inits[1].weight, 0.25f);
    EXPECT_EQ(inits[3].instance, session.tag("vol"));
    EXPECT_NE(inits[4].instance, inits[3].instance);
    EXPECT_EQ(inits[4].weight, 0.5f);

    session.render(1);
    // Each object's hits name its own copy, whose block holds what that object's init wrote.
    EXPECT_EQ(instance_on_object[left], inits[0].instance);
    EXPECT_EQ(instance_on_object[right], inits[1].instance);
    EXPECT_EQ(instance_on_object[middle], inits[2].instance);
    EXPECT_EQ(written_on_object[left], static_cast<int>(left));
    EXPECT_EQ(written_on_object[right], static_cast<int>(right));
    session.exit();
    EXPECT_EQ(instance_exits, 5);
}
