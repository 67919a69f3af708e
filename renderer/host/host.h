// The host module's view of the scene being rendered. Written once, compiled for each interface
// generation: the records come from that generation's include folder.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database.h"
#include "declarations.h"
#include "frame_buffers.h"
#include "image_texture.h"
#include "locks.h"
#include "mesh.h"
#include "photons.h"
#include "random.h"
#include "records.h"
#include "scene.h"
#include "tiles.h"
#include "tracer.h"
#include "stand_in.h"

namespace stand_in {

#if SHADER_INTERFACE_NEWER
using Real = double; // scalars passed by value
constexpr Generation host_generation = Generation::newer;
#else
using Real = float;
constexpr Generation host_generation = Generation::older;
#endif

using ShaderFunction = int (*)(void* result, RenderState* state, void* parameters);
using OutputFunction = int (*)(OutputState* state, void* parameters);
using InitFunction = void (*)(RenderState* state, void* parameters, int* request);
using ExitFunction = void (*)(RenderState* state, void* parameters);

struct ShaderInstance {
    Tag tag = 0;
    std::string name, shader, library;
    ShaderFunction function = nullptr;
    InitFunction init = nullptr;
    ExitFunction exit = nullptr;
    const ShaderDeclaration* declaration = nullptr;
    std::unique_ptr<ParameterBlock> block;
    ShaderRecord record{}; // the one stable current_shader of this instance
    bool instance_init_requested = false;
    Tag used_by_object = 0; // for the state of its init
    bool used_as_volume = false;
    void* parameters() { return block->data(); }
};

struct Light {
    Tag tag = 0, instance_tag = 0;
    LightInstanceRecord instance_record{};
    std::string name;
    ShaderInstance* shader = nullptr;
    bool directional = false;
    Vector3 position{0, 0, 0};  // internal space
    Vector3 direction{0, 0, 0}; // of travel, directional lights
    int samples = 1;
};

struct Object {
    Tag tag = 0;
    std::string name;
    ShaderInstance* material = nullptr;
    ShaderInstance* volume = nullptr;
    ShaderInstance* displace = nullptr;
    unsigned label = 0;
    Transform object_to_internal, internal_to_object;
    Mesh mesh;                      // internal space
    Vector3 surface_point{0, 0, 0}; // internal space; the init point of the shaders it uses
    Mesh undisplaced;               // the mesh before its displacement shader moved it
};

struct Texture {
    Tag tag = 0;
    std::string name;
    ImageTexture image;
    std::optional<SolidTexture> solid; // else the image
};

// What the host keeps about a state beyond the interface's record (its renderer_data).
struct HitData {
    int object = -1;
    unsigned primitive = 0;
    Vector3 spaces[MAX_TEXTURE_SPACES] = {}; // as many as the object has are filled
    int lens_step = -1;                      // the lens shader a top-level state runs, -1: none
    const Light* light = nullptr;            // light and shadow states
    Vector3 light_origin{0, 0, 0};
    // What the first eye ray traced from this state met: a lens's centre ray, which the frame
    // buffers and the lens before it in the chain take rather than its later rays.
    struct EyeHit {
        Tag instance = 0;
        double distance = 0;
        Vector3 normal{0, 0, 0}, point{0, 0, 0};
    };
    std::optional<EyeHit> centre;
};

struct ThreadSlot {
    int number = 0; // the thread's number as shaders see it
#if SHADER_INTERFACE_NEWER
    ThreadInfo info{};
#endif
};

// Renderer-wide data of the session (one at a time per process).
struct Host {
    Scene scene;
    RunSettings settings;
    Database database;
    std::vector<void*> libraries; // dlopen handles, in the scene's order
    void* own_module = nullptr;
    std::vector<std::unique_ptr<ShaderInstance>> shaders;
    std::map<std::string, ShaderInstance*> shaders_by_name;
    std::vector<std::unique_ptr<Light>> lights;
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<std::unique_ptr<Texture>> textures;
    std::vector<std::unique_ptr<std::string>> strings;
    std::map<std::string, std::unique_ptr<Declarations>> declarations; // by library
    std::vector<std::pair<std::string, ProvidedShader>> provided;
    std::unique_ptr<Tracer> tracer;
    Transform world_to_internal, internal_to_world;
    CameraRecord camera{};
    OptionsRecord options{};
    FrameBuffers buffers;
    int threads = 1;
    std::vector<ThreadSlot> thread_slots;
    std::unique_ptr<RenderThreads> render_threads; // `threads` of them, for every frame
    ShaderInstance* environment = nullptr;
    std::vector<ShaderInstance*> lens, output;
    std::unique_ptr<PhotonMap> photon_map; // after a photon pass
    bool initialised = false;

    ShaderInstance* instance(Tag tag);
    Object* object(Tag tag);
    Light* light(Tag tag);
    Texture* texture(Tag tag);
};

Host* current_host();

// Calls a shader instance with a state; current_shader names it for the call.
int call_shader(ShaderInstance& shader, void* result, RenderState* state);

// Fills a state's hit fields from a hit of the tracer (normals facing the ray).
void fill_hit(RenderState* state, HitData& data, const Hit& hit);

// Shades the ray a state describes (origin, direction, kind set): the material of the hit, or
// the environment, then the volume.
int shade_ray(Color* result, RenderState* state, HitData& data);

// A top-level state for a raster position on a render thread.
void top_level_state(RenderState* state, HitData& data, float x, float y, int thread);
// Turns a top-level state to another raster position, with its own hit data: what one sample
// changes in the state its tile's samples start from.
void aim_eye_ray(RenderState* state, HitData& data, float x, float y);

// A state for the inits and exits: camera, options, thread 0 (or `thread`, for work shared out
// on the render threads).
void lifecycle_state(RenderState* state, HitData& data, int thread = 0);

// Moves the vertices of every object with a displacement shader along their normals by what the
// shader answers at each (after the inits), and rebuilds the intersection structure.
void apply_displacement(Host& host);

// Which thread of the render the caller is (0 outside render threads).
int current_thread_index();
void set_current_thread_index(int index);

} // namespace stand_in
