// The stand-in renderer's own interface, for the render command and for tests: build or load a
// scene, render it, read its frame buffers, and watch what shaders ask of the renderer.
// Include with the generation's include folder on the path, and link that generation's host
// module (ray or ray_older).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "basic_types.h"
#include "declarations.h"
#include "frame_buffers.h"
#include "messages.h"
#include "records.h"
#include "scene.h"

#define STAND_IN_API __attribute__((visibility("default")))

namespace stand_in {

struct RunSettings {
    std::vector<std::filesystem::path> library_folders; // searched for lib<name>.so
    int threads = -1;                                   // -1: the scene's
    std::filesystem::path output_folder = ".";
    bool progress = false; // a progress bar on standard error
};

// A shader that lives in the test program itself instead of a library.
struct ProvidedShader {
    void* function = nullptr; // int (Color*, RenderState*, void*), or an output shader
    void* init = nullptr;     // void (RenderState*, void*, int*), may be null
    void* exit = nullptr;     // void (RenderState*, void*), may be null
    std::string declaration;  // JSON: {"parameters": [...]} as in a declarations file
};

// One renderer call as a recorder sees it.
struct RecordedCall {
    const char* name;
    const RenderState* state; // may be null
    std::string arguments;    // the other arguments, as text
};
using Recorder = std::function<void(const RecordedCall&)>;

class STAND_IN_API Session {
  public:
    explicit Session(RunSettings settings = {});
    ~Session(); // runs the exits if the inits ran, unloads the libraries
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void provide_shader(const std::string& name, const ProvidedShader& shader);
    // Loads libraries, resolves shaders, lays out blocks, builds geometry. SceneError on a bad
    // scene.
    void load(const Scene& scene);
    void init();               // shader and instance inits, for the camera's frame
    void init(int frame);      // the same with the camera's frame number set to frame first
    void render(int frame);    // one frame into the buffers
    void run_output_shaders(); // in the scene's order
    void exit();               // instance exits, then the shader-level ones
    // load, then per frame: init, render, output shaders, picture, exit. 0 on success.
    int run(const Scene& scene, std::optional<std::pair<int, int>> frames = {});

    FrameBuffers& buffers();
    Tag tag(const std::string& name) const; // shader instance, light, object or texture
    void* parameters(const std::string& instance);
    int pin_count(Tag tag) const;
    const CameraRecord& camera() const;
    const OptionsRecord& options() const;
};

// Installs a recorder of renderer calls (empty: none). Calls arrive on the render threads.
STAND_IN_API void set_recorder(Recorder recorder);
STAND_IN_API long live_allocations_count();
STAND_IN_API std::vector<Message> messages();
STAND_IN_API void clear_messages();
STAND_IN_API void print_messages(bool printed);

} // namespace stand_in

// The render command's way in: 0 on success, else an exit status, after one message.
extern "C" STAND_IN_API int stand_in_render_file(const char* scene_file, const char* output_folder,
                                                 int threads, int first_frame, int last_frame,
                                                 const char* const* library_folders,
                                                 int folder_count);
