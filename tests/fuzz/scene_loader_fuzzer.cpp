// Scene files from outside: whatever the bytes, loading ends in a scene or in one SceneError.
// Every shape's mesh is built and every shader instance's block filled from the project's
// declarations, as the host does before it renders.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "declarations.h"
#include "mesh.h"
#include "scene.h"

using namespace stand_in;

namespace {

// Any name stands for something: the checks of the values themselves are what is fuzzed.
class AnyName : public NameResolver {
  public:
    Tag tag_for(const std::string&, const std::string&, std::string&) override { return 1; }
    Tag string_tag(const std::string&) override { return 2; }
};

const Declarations* declarations(Generation generation, const std::string& library) {
    static std::map<std::pair<Generation, std::string>, std::unique_ptr<Declarations>> loaded;
    auto& slot = loaded[{generation, library}];
    if (!slot) {
        const auto file = project_declarations_folder() / (library + ".json");
        slot = std::make_unique<Declarations>(Declarations::load(file, generation));
    }
    return slot.get();
}

// As the host looks shaders up: the scene's libraries in order, then the newer base shaders.
const ShaderDeclaration* declaration(const Scene& scene, const std::string& shader) {
    std::vector<std::string> libraries = scene.libraries;
    if (scene.generation == Generation::newer) libraries.push_back("base_newer");
    for (const std::string& library : libraries) {
        if (!std::filesystem::exists(project_declarations_folder() / (library + ".json"))) continue;
        if (const ShaderDeclaration* d = declarations(scene.generation, library)->shader(shader))
            return d;
    }
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const Scene scene = parse_scene(text, "fuzzed", ".");
        for (const ObjectSettings& object : scene.objects)
            transformed(build_mesh(object), object.object_to_world);
        AnyName names;
        for (const ShaderInstanceSettings& instance : scene.shaders)
            if (const ShaderDeclaration* d = declaration(scene, instance.shader))
                fill_block(*d, instance.params, scene.generation, names,
                           "shader instance \"" + instance.name + "\"");
    } catch (const SceneError&) {
    }
    return 0;
}
