// The scene model: what a scene file describes, loaded and checked, before any library is touched.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "basic_types.h"
#include "solid_texture.h"
#include "transforms.h"

namespace stand_in {

// A bad scene: one clear message, raised before any rendering starts.
struct SceneError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Generation { older, newer };
const char* generation_name(Generation generation);

struct CameraSettings {
    Vector3 position{0, 0, 0}, look_at{0, 0, -1}, up{0, 1, 0};
    float focal_length = 1, aperture = 1, aspect = 1;
    int x_resolution = 64, y_resolution = 64;
    int frame = 1;
    std::string volume; // shader instance of the camera's volume, or empty
};

struct OptionSettings {
    bool trace = true;
    int max_reflection_depth = 4, max_trace_depth = 8;
    bool segment_shadows = false;
    bool reduced_shading = false;                     // newer: the state's flag
    int reduced_shading_a = 0, reduced_shading_b = 0; // older: the two switches
    int samples = 1;
    int threads = 0; // 0: one per core
    unsigned seed = 1;
    int thread_number_offset = 0; // added to each thread's number (tests set high bits)
    bool photons = false;         // run a photon pass before the frame
    int photon_count = 20000;     // photons sent from the point lights together
    float photon_radius = 0.25f;  // of the irradiance gather
};

// A texture of the scene: an image file, or a solid texture of the renderer's own.
struct TextureSettings {
    std::string name;
    std::filesystem::path file; // empty for a solid texture
    std::optional<SolidTexture> solid;
};

struct ShaderInstanceSettings {
    std::string name, shader;
    nlohmann::json params = nlohmann::json::object();
};

struct LightSettings {
    std::string name, shader;
    bool directional = false;
    Vector3 position{0, 0, 0}; // or the direction of travel of a directional light
    int samples = 1;
};

// A texture space an object carries beyond the two every mesh has: the shape's (u, v, 0) or the
// object-space position, carried by a transform.
struct TextureSpaceSettings {
    bool from_uv = false;
    Transform transform;
};

struct ObjectSettings {
    std::string name, shape;
    nlohmann::json geometry = nlohmann::json::object(); // the shape's own fields
    Transform object_to_world;
    std::vector<TextureSpaceSettings> texture_spaces; // spaces 2, 3, ...
    std::string material, volume, displace;           // shader instances, or empty
    unsigned label = 0;
};

struct Scene {
    std::string name;                // file name without .json
    std::filesystem::path file;      // the scene file as given, for messages; empty from text
    std::filesystem::path directory; // relative paths in the scene start here
    Generation generation = Generation::newer;
    std::vector<std::string> libraries;
    CameraSettings camera;
    OptionSettings options;
    std::vector<TextureSettings> textures;
    std::vector<ShaderInstanceSettings> shaders;
    std::vector<LightSettings> lights;
    std::vector<ObjectSettings> objects;
    std::string environment;
    std::vector<std::string> lens, output;

    const ShaderInstanceSettings* shader(const std::string& instance_name) const;
};

// Reads and checks a scene file; SceneError names the file and what is wrong.
Scene load_scene_file(const std::filesystem::path& path);
// The same from JSON text (name and directory given), for tests.
Scene parse_scene(const std::string& text, const std::string& name = "scene",
                  const std::filesystem::path& directory = ".");
Scene scene_from_json(const nlohmann::json& document, const std::string& name,
                      const std::filesystem::path& directory);

} // namespace stand_in
