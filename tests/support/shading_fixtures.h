// Render states and material blocks laid out as each generation's renderer lays them out.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "fake_host.h"
#include "records.h"

// A top-level hit: camera, options, shader record and texture spaces owned by the fixture.
struct Hit {
    CameraRecord camera{};
    OptionsRecord options{};
    ShaderRecord shader{};
    std::vector<Vector3> spaces = {{0.5f, 0.5f, 0}, {0.25f, 0.75f, 0}};
#if SHADER_INTERFACE_NEWER
    ThreadInfo thread{};
#endif
    RenderState state{};

    Hit() {
        options.trace_enabled = 1;
        options.max_reflection_depth = 4;
        options.max_trace_depth = 8;
        state.camera = &camera;
        state.options = &options;
        state.current_shader = &shader;
#if SHADER_INTERFACE_NEWER
        state.thread_info = &thread;
#endif
        state.ray_type = RAY_EYE;
        state.origin = {0, 0, 5};
        state.direction = {0, 0, -1};
        state.point = {0, 0, 1};
        state.normal = {0, 0, 1};
        state.geometric_normal = {0, 0, 1};
        state.normal_dot_dir = -1;
        state.texture_spaces = spaces.data();
        state.texture_coord = spaces[0];
    }
    Hit(const Hit&) = delete;
    Hit& operator=(const Hit&) = delete;

    void reduce_shading() {
#if SHADER_INTERFACE_OLDER
        options.reduced_shading_a = options.reduced_shading_b = 1;
#else
        state.reduced_shading = 1;
#endif
    }
    void select_segment_shadows() {
#if SHADER_INTERFACE_OLDER
        options.shadow_mode = 's';
#else
        options.shadow_mode = 1;
#endif
    }
    // Makes this a light or shadow ray of the given light. The older state names a light
    // instance (light + 1000) whose record names the light.
    void aim_at_light(Tag light) {
#if SHADER_INTERFACE_OLDER
        state.light_instance_tag = light + 1000;
        fake_host.records[light + 1000] = LightInstanceRecord{light};
#else
        state.current_light = light;
#endif
    }
};

// A material block with its arrays laid out as the renderer lays them out: in the older
// generation the elements follow the fixed part, counted from each in-place slot; in the newer
// one they lie elsewhere and the block holds pointers. `padding` leading entries that are not
// elements test that start is honoured.
class MaterialBlock {
  public:
    MaterialParams fixed{};
    std::vector<TextureLayer> layers;
    std::vector<Tag> lights, diffuse_lights;
    int padding = 0;

    MaterialBlock() {
        fixed.ior = 1;
        fixed.ambience = {1, 1, 1, 1};
    }

    MaterialParams* build() {
#if SHADER_INTERFACE_OLDER
        MaterialParams head = fixed;
        size_t end = sizeof(MaterialParams);
        const size_t lights_at = place(&head.lights, offsetof(MaterialParams, lights.storage),
                                       sizeof(Tag), lights.size(), &end);
        const size_t diffuse_at =
            place(&head.diffuse_lights, offsetof(MaterialParams, diffuse_lights.storage),
                  sizeof(Tag), diffuse_lights.size(), &end);
        const size_t layers_at = place(&head.textures, offsetof(MaterialParams, textures.storage),
                                       sizeof(TextureLayer), layers.size(), &end);
        bytes_.assign((end + 15) / 16, {});
        char* base = reinterpret_cast<char*>(bytes_.data());
        // Junk in the in-place slots shows that nothing reads them as elements.
        std::memset(base, 0x5a, end);
        std::memcpy(base, &head, offsetof(MaterialParams, textures.storage));
        if (!lights.empty())
            std::memcpy(base + lights_at, lights.data(), lights.size() * sizeof(Tag));
        if (!diffuse_lights.empty()) {
            std::memcpy(base + diffuse_at, diffuse_lights.data(),
                        diffuse_lights.size() * sizeof(Tag));
        }
        if (!layers.empty()) {
            std::memcpy(base + layers_at, layers.data(), layers.size() * sizeof(TextureLayer));
        }
        return reinterpret_cast<MaterialParams*>(base);
#else
        MaterialParams* block = &built_;
        built_ = fixed;
        point_at(&built_.lights, lights, &lights_storage_);
        point_at(&built_.diffuse_lights, diffuse_lights, &diffuse_storage_);
        point_at(&built_.textures, layers, &layers_storage_);
        return block;
#endif
    }

  private:
#if SHADER_INTERFACE_OLDER
    struct alignas(16) Chunk {
        unsigned char b[16];
    };
    std::vector<Chunk> bytes_;

    // Puts `count` elements after *end, whole elements away from the slot at slot_offset.
    template <class T>
    size_t place(ParamArray<T>* array, size_t slot_offset, size_t element, size_t count,
                 size_t* end) {
        size_t n = (*end - slot_offset + element - 1) / element + padding;
        array->start = static_cast<int>(n);
        array->count = static_cast<int>(count);
        const size_t at = slot_offset + n * element;
        *end = at + count * element;
        return at;
    }
#else
    MaterialParams built_{};
    std::vector<Tag> lights_storage_, diffuse_storage_;
    std::vector<TextureLayer> layers_storage_;

    template <class T>
    void point_at(ParamArray<T>* array, const std::vector<T>& elements, std::vector<T>* storage) {
        storage->assign(padding, T{});
        if (padding > 0)
            std::memset(static_cast<void*>(storage->data()), 0x5a, padding * sizeof(T));
        storage->insert(storage->end(), elements.begin(), elements.end());
        array->start = padding;
        array->count = static_cast<int>(elements.size());
        array->storage = storage->data();
    }
#endif
};

// A block with one array parameter laid out as the renderer lays it out (as in MaterialBlock):
// older, the elements follow the fixed part, counted from the in-place slot, which holds junk;
// newer, the array points at them.
template <class Params, class Element> class ArrayBlock {
  public:
    Params fixed{};
    std::vector<Element> elements;

    explicit ArrayBlock(ParamArray<Element> Params::*array) : array_(array) {}

    Params* build() {
        ParamArray<Element>& head = fixed.*array_;
        head.count = static_cast<int>(elements.size());
#if SHADER_INTERFACE_OLDER
        const size_t slot = static_cast<size_t>(reinterpret_cast<char*>(head.storage) -
                                                reinterpret_cast<char*>(&fixed));
        const size_t steps = (sizeof(Params) - slot + sizeof(Element) - 1) / sizeof(Element);
        head.start = static_cast<int>(steps);
        const size_t first = slot + steps * sizeof(Element);
        const size_t end = first + elements.size() * sizeof(Element);
        bytes_.assign((end + 15) / 16, {});
        char* base = reinterpret_cast<char*>(bytes_.data());
        std::memcpy(base, &fixed, sizeof(Params));
        std::memset(base + slot, 0x5a, sizeof(Element));
        if (!elements.empty())
            std::memcpy(base + first, elements.data(), elements.size() * sizeof(Element));
        return reinterpret_cast<Params*>(base);
#else
        storage_ = elements;
        head.start = 0;
        head.storage = storage_.data();
        built_ = fixed;
        return &built_;
#endif
    }

  private:
    ParamArray<Element> Params::*array_;
#if SHADER_INTERFACE_OLDER
    struct alignas(16) Chunk {
        unsigned char b[16];
    };
    std::vector<Chunk> bytes_;
#else
    std::vector<Element> storage_;
    Params built_{};
#endif
};

#if SHADER_INTERFACE_OLDER
// A material shader's own block (Params begins with `MaterialParams material`) with its texture
// layers laid out as the older renderer lays them out: after the whole block, counted from the
// in-place slot. The built block stays where it is until the next build.
template <class Params> class LayeredBlock {
  public:
    Params fixed{};
    std::vector<TextureLayer> layers;

    LayeredBlock() {
        fixed.material.ior = 1;
        fixed.material.ambience = {1, 1, 1, 1};
    }

    Params* build() {
        const size_t slot = offsetof(Params, material.textures.storage);
        const size_t start =
            (sizeof(Params) - slot + sizeof(TextureLayer) - 1) / sizeof(TextureLayer);
        const size_t first = slot + start * sizeof(TextureLayer);
        const size_t end = first + layers.size() * sizeof(TextureLayer);
        bytes_.assign((end + 15) / 16, {});
        char* base = reinterpret_cast<char*>(bytes_.data());
        Params head = fixed;
        head.material.textures.start = static_cast<int>(start);
        head.material.textures.count = static_cast<int>(layers.size());
        std::memcpy(static_cast<void*>(base), &head, sizeof head);
        if (!layers.empty())
            std::memcpy(base + first, layers.data(), layers.size() * sizeof(TextureLayer));
        return reinterpret_cast<Params*>(base);
    }

  private:
    struct alignas(16) Chunk {
        unsigned char b[16];
    };
    std::vector<Chunk> bytes_;
};
#endif

inline TextureLayer layer_of(Tag texture) {
    TextureLayer layer{};
    layer.texture = texture;
    layer.blend = 1;
    return layer;
}

#define EXPECT_RGB(c, R, G, B)                                                                     \
    do {                                                                                           \
        EXPECT_NEAR((c).r, R, 1e-5);                                                               \
        EXPECT_NEAR((c).g, G, 1e-5);                                                               \
        EXPECT_NEAR((c).b, B, 1e-5);                                                               \
    } while (0)
#define EXPECT_RGBA(c, R, G, B, A)                                                                 \
    do {                                                                                           \
        EXPECT_RGB(c, R, G, B);                                                                    \
        EXPECT_NEAR((c).a, A, 1e-5);                                                               \
    } while (0)
#define EXPECT_VEC(v, X, Y, Z)                                                                     \
    do {                                                                                           \
        EXPECT_NEAR((v).x, X, 1e-5);                                                               \
        EXPECT_NEAR((v).y, Y, 1e-5);                                                               \
        EXPECT_NEAR((v).z, Z, 1e-5);                                                               \
    } while (0)

// Each test starts from a fresh fake host.
class MaterialTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_fake_host(); }
};
