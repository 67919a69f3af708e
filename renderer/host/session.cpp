// Loading a scene into the host, the shaders' lifecycle, and the frame loop.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <set>

#include "host.h"
#include "memory.h"
#include "png_output.h"
#include "recording.h"
#include "tiles.h"

namespace stand_in {

namespace {

Host* active = nullptr;
thread_local int thread_index = 0;

std::filesystem::path own_file() {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&current_host), &info);
    return info.dli_fname ? std::filesystem::path(info.dli_fname) : std::filesystem::path();
}

[[noreturn]] void fail(const std::string& what) {
    throw SceneError(what);
}

class SceneNames : public NameResolver {
  public:
    explicit SceneNames(Host& host) : host_(host) {}
    Tag tag_for(const std::string& kind, const std::string& name, std::string& error) override {
        auto shader = host_.shaders_by_name.find(name);
        if ((kind == "shader" || kind == "texture" || kind == "tag") &&
            shader != host_.shaders_by_name.end())
            return shader->second->tag;
        if (kind == "texture" || kind == "tag")
            for (auto& t : host_.textures)
                if (t->name == name) return t->tag;
        if (kind == "light" || kind == "tag")
            for (auto& l : host_.lights)
                if (l->name == name) return l->tag;
        if (kind == "tag")
            for (auto& o : host_.objects)
                if (o->name == name) return o->tag;
        error = "no " + std::string(kind == "tag" ? "item" : kind) + " named \"" + name + "\"";
        return 0;
    }
    Tag string_tag(const std::string& text) override {
        host_.strings.push_back(std::make_unique<std::string>(text));
        return host_.database.add(ItemKind::string, host_.strings.back()->data());
    }

  private:
    Host& host_;
};

void* symbol(void* module, const std::string& name) {
    return module ? dlsym(module, name.c_str()) : nullptr;
}

} // namespace

Host* current_host() {
    return active;
}
int current_thread_index() {
    return thread_index;
}
void set_current_thread_index(int index) {
    thread_index = index;
}

ShaderInstance* Host::instance(Tag tag) {
    ItemKind kind;
    if (!database.kind(tag, kind) || kind != ItemKind::shader_instance) return nullptr;
    return static_cast<ShaderInstance*>(database.data(tag));
}
Object* Host::object(Tag tag) {
    ItemKind kind;
    if (!database.kind(tag, kind) || kind != ItemKind::object) return nullptr;
    return static_cast<Object*>(database.data(tag));
}
Light* Host::light(Tag tag) {
    ItemKind kind;
    if (!database.kind(tag, kind)) return nullptr;
    if (kind == ItemKind::light) return static_cast<Light*>(database.data(tag));
    if (kind == ItemKind::light_instance)
        for (auto& l : lights)
            if (l->instance_tag == tag) return l.get();
    return nullptr;
}
Texture* Host::texture(Tag tag) {
    ItemKind kind;
    if (!database.kind(tag, kind) || kind != ItemKind::texture) return nullptr;
    return static_cast<Texture*>(database.data(tag));
}

Session::Session(RunSettings settings) {
    if (active) throw SceneError("one render session at a time");
    active = new Host;
    active->settings = std::move(settings);
}

Session::~Session() {
    Host* host = active;
    if (host->initialised) exit();
    // Shaders may have kept the handle; unloading is left to the process end, as libraries
    // may still hold per-process data tests look at.
    active = nullptr;
    delete host;
}

void Session::provide_shader(const std::string& name, const ProvidedShader& shader) {
    active->provided.emplace_back(name, shader);
}

namespace {

std::vector<std::filesystem::path> library_folders(const Host& host) {
    std::vector<std::filesystem::path> folders = host.settings.library_folders;
    const std::filesystem::path own = own_file().parent_path();
    if (!own.empty()) {
        folders.push_back(own);
        folders.push_back(own / ".." / "lib");
        folders.push_back(own / ".." / ".." / "lib");
    }
    return folders;
}

const Declarations& declarations_for(Host& host, const std::string& library,
                                     const std::filesystem::path& library_folder) {
    auto known = host.declarations.find(library);
    if (known != host.declarations.end()) return *known->second;
    const std::string file = library + ".json";
    std::vector<std::filesystem::path> candidates;
    if (!library_folder.empty()) candidates.push_back(library_folder / file);
    candidates.push_back(project_declarations_folder() / file);
    for (const auto& candidate : candidates)
        if (std::filesystem::exists(candidate)) {
            auto loaded = std::make_unique<Declarations>(
                Declarations::load(candidate, host_generation, {project_declarations_folder()}));
            return *(host.declarations[library] = std::move(loaded));
        }
    fail("no declarations for library \"" + library + "\" (looked for " + file + " in " +
         (library_folder.empty() ? "" : library_folder.string() + " and ") +
         project_declarations_folder().string() + ")");
}

void load_libraries(Host& host, std::vector<std::filesystem::path>& found_in) {
    const auto folders = library_folders(host);
    for (const std::string& name : host.scene.libraries) {
        const std::string file = "lib" + name + ".so";
        std::filesystem::path path;
        for (const auto& folder : folders)
            if (std::filesystem::exists(folder / file)) {
                path = folder / file;
                break;
            }
        if (path.empty()) {
            std::string where;
            for (const auto& folder : folders)
                where += "\n  " + folder.string();
            fail("library \"" + name + "\": " + file + " not found in" + where);
        }
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) fail("library \"" + name + "\": " + dlerror());
        host.libraries.push_back(handle);
        found_in.push_back(path.parent_path());
        // Hand the library the module's handle.
        using SetHandle = int (*)(void*);
        for (const char* setter : {"DLL_SetModuleHandle", "miSetModuleHandle"})
            if (auto set = reinterpret_cast<SetHandle>(dlsym(handle, setter))) set(host.own_module);
    }
}

void resolve_shader(Host& host, ShaderInstance& s,
                    const std::vector<std::filesystem::path>& library_places) {
    const std::string where = "shader instance \"" + s.name + "\"";
    for (auto& [name, provided] : host.provided)
        if (name == s.shader) {
            s.function = reinterpret_cast<ShaderFunction>(provided.function);
            s.init = reinterpret_cast<InitFunction>(provided.init);
            s.exit = reinterpret_cast<ExitFunction>(provided.exit);
            s.library = "(test program)";
            auto& own = host.declarations["(provided) " + name];
            const nlohmann::json declaration = nlohmann::json::parse(provided.declaration);
            own = std::make_unique<Declarations>(
                Declarations::parse({{"shaders", {{name, declaration}}}}, "declaration of " + name,
                                    host_generation, nlohmann::json::object()));
            s.declaration = own->shader(name);
            return;
        }
    for (size_t i = 0; i < host.libraries.size(); ++i) {
        void* function = symbol(host.libraries[i], s.shader);
        if (!function) continue;
        s.function = reinterpret_cast<ShaderFunction>(function);
        s.init = reinterpret_cast<InitFunction>(symbol(host.libraries[i], s.shader + "_init"));
        s.exit = reinterpret_cast<ExitFunction>(symbol(host.libraries[i], s.shader + "_exit"));
        s.library = host.scene.libraries[i];
        s.declaration = declarations_for(host, s.library, library_places[i]).shader(s.shader);
        if (!s.declaration)
            fail(where + ": shader \"" + s.shader + "\" has no declaration in " + s.library +
                 ".json");
        return;
    }
    if (host_generation == Generation::newer) {
        if (void* function = symbol(host.own_module, s.shader)) {
            s.function = reinterpret_cast<ShaderFunction>(function);
            s.init = reinterpret_cast<InitFunction>(symbol(host.own_module, s.shader + "_init"));
            s.exit = reinterpret_cast<ExitFunction>(symbol(host.own_module, s.shader + "_exit"));
            s.library = "base_newer";
            s.declaration = declarations_for(host, s.library, {}).shader(s.shader);
            if (!s.declaration)
                fail(where + ": base shader \"" + s.shader + "\" has no declaration in " +
                     "base_newer.json");
            return;
        }
    }
    std::string libraries;
    for (const std::string& l : host.scene.libraries)
        libraries += (libraries.empty() ? "" : ", ") + l;
    fail(where + ": unknown shader \"" + s.shader + "\" (not in " +
         (libraries.empty() ? std::string("any library") : libraries) +
         (host_generation == Generation::newer ? " or the base shaders" : "") + ")");
}

} // namespace

void Session::load(const Scene& scene) {
    Host& host = *active;
    if (scene.generation != host_generation)
        fail("the scene is for the " + std::string(generation_name(scene.generation)) +
             " generation, this host module is the " + generation_name(host_generation) + " one");
    host.scene = scene;
    if (host.settings.threads > 0) host.scene.options.threads = host.settings.threads;
    host.own_module = dlopen(own_file().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (host.own_module) dlclose(host.own_module); // keep no extra reference

    std::vector<std::filesystem::path> library_places;
    load_libraries(host, library_places);

    // Tags first: parameters name instances, textures and lights of the whole scene.
    for (const ShaderInstanceSettings& settings : host.scene.shaders) {
        auto s = std::make_unique<ShaderInstance>();
        s->name = settings.name;
        s->shader = settings.shader;
        s->tag = host.database.add(ItemKind::shader_instance, s.get(), s->name);
        s->record.instance = s->tag;
        host.shaders_by_name[s->name] = s.get();
        host.shaders.push_back(std::move(s));
    }
    for (const auto& [name, file] : host.scene.textures) {
        auto t = std::make_unique<Texture>();
        t->name = name;
        std::string error;
        if (!t->image.load(file, error)) fail("texture \"" + name + "\": " + error);
        t->tag = host.database.add(ItemKind::texture, t.get(), name);
        host.textures.push_back(std::move(t));
    }
    host.world_to_internal = look_at(scene.camera.position, scene.camera.look_at, scene.camera.up);
    invert(host.world_to_internal, host.internal_to_world);
    for (const LightSettings& settings : host.scene.lights) {
        auto l = std::make_unique<Light>();
        l->name = settings.name;
        l->shader = host.shaders_by_name.at(settings.shader);
        l->directional = settings.directional;
        if (l->directional)
            l->direction = normalized(host.world_to_internal.vector(settings.position));
        else
            l->position = host.world_to_internal.point(settings.position);
        l->samples = settings.samples;
        l->tag = host.database.add(ItemKind::light, l.get(), l->name);
        l->instance_record.light_tag = l->tag;
        l->instance_tag = host.database.add(ItemKind::light_instance, &l->instance_record, l->name);
        host.lights.push_back(std::move(l));
    }
    std::vector<Mesh> meshes;
    for (const ObjectSettings& settings : host.scene.objects) {
        auto o = std::make_unique<Object>();
        o->name = settings.name;
        o->label = settings.label;
        o->object_to_internal = settings.object_to_world * host.world_to_internal;
        invert(o->object_to_internal, o->internal_to_object);
        o->mesh = transformed(build_mesh(settings), o->object_to_internal);
        if (!settings.material.empty()) o->material = host.shaders_by_name.at(settings.material);
        if (!settings.volume.empty()) o->volume = host.shaders_by_name.at(settings.volume);
        o->tag = host.database.add(ItemKind::object, o.get(), o->name);
        if (o->material && !o->material->used_by_object) o->material->used_by_object = o->tag;
        if (o->volume) {
            o->volume->used_as_volume = true;
            if (!o->volume->used_by_object) o->volume->used_by_object = o->tag;
        }
        meshes.push_back(o->mesh);
        host.objects.push_back(std::move(o));
    }

    SceneNames names(host);
    for (size_t i = 0; i < host.shaders.size(); ++i) {
        ShaderInstance& s = *host.shaders[i];
        resolve_shader(host, s, library_places);
        s.block = fill_block(*s.declaration, host.scene.shaders[i].params, host_generation, names,
                             "shader instance \"" + s.name + "\"");
#if SHADER_INTERFACE_OLDER
        s.record.attachment_offset = s.block->attachment_offset();
#endif
    }

    host.tracer = std::make_unique<Tracer>(meshes);
    const CameraSettings& c = host.scene.camera;
    host.camera.focal_length = c.focal_length;
    host.camera.aperture = c.aperture;
    host.camera.aspect = c.aspect;
    host.camera.x_resolution = c.x_resolution;
    host.camera.y_resolution = c.y_resolution;
    host.camera.frame_number = c.frame;
    const OptionSettings& o = host.scene.options;
    host.options.trace_enabled = o.trace ? 1 : 0;
    host.options.max_reflection_depth = o.max_reflection_depth;
    host.options.max_trace_depth = o.max_trace_depth;
#if SHADER_INTERFACE_NEWER
    host.options.shadow_mode = o.segment_shadows ? 1 : 0;
#else
    host.options.shadow_mode = o.segment_shadows ? 's' : 0;
    host.options.reduced_shading_a = o.reduced_shading_a;
    host.options.reduced_shading_b = o.reduced_shading_b;
#endif
    host.buffers.resize(c.x_resolution, c.y_resolution);
    host.threads = threads_for(o.threads);
    host.thread_slots.resize(host.threads);
    for (int i = 0; i < host.threads; ++i) {
        host.thread_slots[i].number = o.thread_number_offset + i;
#if SHADER_INTERFACE_NEWER
        host.thread_slots[i].info.thread_number = host.thread_slots[i].number;
#endif
    }
    if (!scene.environment.empty()) host.environment = host.shaders_by_name.at(scene.environment);
    if (!scene.camera.volume.empty()) {
        ShaderInstance* volume = host.shaders_by_name.at(scene.camera.volume);
        volume->used_as_volume = true;
        host.camera.camera_volume = volume->tag;
    }
    for (const std::string& l : scene.lens)
        host.lens.push_back(host.shaders_by_name.at(l));
    for (const std::string& l : scene.output)
        host.output.push_back(host.shaders_by_name.at(l));
    seed_shared_random(o.seed);
}

namespace {

// The distinct shaders of the scene, in the order of their first instance.
std::vector<ShaderInstance*> first_instances(Host& host) {
    std::vector<ShaderInstance*> firsts;
    std::set<std::pair<std::string, std::string>> seen;
    for (auto& s : host.shaders)
        if (seen.insert({s->library, s->shader}).second) firsts.push_back(s.get());
    return firsts;
}

void instance_state(ShaderInstance& s, RenderState* state, HitData& data) {
    lifecycle_state(state, data);
    state->instance_tag = s.used_by_object;
    if (s.used_as_volume) state->volume_tag = s.tag;
    state->current_shader = &s.record;
}

} // namespace

void Session::init() {
    Host& host = *active;
    set_current_thread_index(0);
    std::map<std::pair<std::string, std::string>, bool> requested;
    for (ShaderInstance* first : first_instances(host)) {
        int request = 0;
        if (first->init) {
            RenderState state{};
            HitData data;
            lifecycle_state(&state, data);
            first->init(&state, nullptr, &request);
        }
        requested[{first->library, first->shader}] = request != 0;
    }
    for (auto& s : host.shaders) {
        s->instance_init_requested = requested[{s->library, s->shader}];
        if (!s->instance_init_requested || !s->init) continue;
        RenderState state{};
        HitData data;
        instance_state(*s, &state, data);
        int ignored = 0;
        s->init(&state, s->parameters(), &ignored);
    }
    host.initialised = true;
}

void Session::exit() {
    Host& host = *active;
    if (!host.initialised) return;
    host.initialised = false;
    set_current_thread_index(0);
    for (auto& s : host.shaders) {
        if (!s->instance_init_requested || !s->exit) continue;
        RenderState state{};
        HitData data;
        instance_state(*s, &state, data);
        s->exit(&state, s->parameters());
    }
    for (ShaderInstance* first : first_instances(host)) {
        if (!first->exit) continue;
        RenderState state{};
        HitData data;
        lifecycle_state(&state, data);
        first->exit(&state, nullptr);
    }
}

namespace {

void render_pixel(Host& host, int x, int y, int thread) {
    const OptionSettings& o = host.scene.options;
    Random random(pixel_seed(o.seed, host.camera.frame_number, x, y));
    RandomScope scope(random);
    Color sum{0, 0, 0, 0};
    for (int sample = 0; sample < o.samples; ++sample) {
        float rx = x + 0.5f, ry = y + 0.5f;
        if (o.samples > 1) {
            rx = x + static_cast<float>(random.uniform());
            ry = y + static_cast<float>(random.uniform());
        }
        RenderState state{};
        HitData data;
        top_level_state(&state, data, rx, ry, thread);
        Color color{0, 0, 0, 0};
        if (!host.lens.empty()) {
            data.lens_step = 0;
            call_shader(*host.lens[0], &color, &state);
        } else {
            shade_ray(&color, &state, data);
        }
        sum.r += color.r;
        sum.g += color.g;
        sum.b += color.b;
        sum.a += color.a;
        if (sample == 0) {
            const bool hit = state.instance_tag != 0;
            host.buffers.depth.put(x, y, hit ? -state.point.z : 0.0f);
            host.buffers.normal.put(x, y, hit ? state.normal : Vector3{0, 0, 0});
            const Object* object = hit ? host.object(state.instance_tag) : nullptr;
            host.buffers.label.put(x, y, object ? object->label : 0u);
        }
    }
    const float n = static_cast<float>(o.samples);
    host.buffers.color.put(x, y, Color{sum.r / n, sum.g / n, sum.b / n, sum.a / n});
}

void progress_bar(int done, int total) {
    static int shown = -1; // the percentage on screen
    const int percent = total ? done * 100 / total : 100;
    if (percent == shown && done != total) return;
    shown = done == total ? -1 : percent;
    const int width = 40, filled = total ? done * width / total : width;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################",
                 width - filled, "", total ? done * 100 / total : 100);
    if (done == total) std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace

void Session::render(int frame) {
    Host& host = *active;
    host.camera.frame_number = frame;
    host.buffers.resize(host.camera.x_resolution, host.camera.y_resolution);
    if (host.scene.options.photons) photon_pass(host);
    std::function<void(int, int)> progress;
    if (host.settings.progress) progress = progress_bar;
    run_tiles(
        host.camera.x_resolution, host.camera.y_resolution, 16, host.threads,
        [&host](const Tile& tile, int thread) {
            set_current_thread_index(thread);
            for (int y = tile.y0; y < tile.y1; ++y)
                for (int x = tile.x0; x < tile.x1; ++x)
                    render_pixel(host, x, y, thread);
            set_current_thread_index(0);
        },
        progress);
}

void Session::run_output_shaders() {
    Host& host = *active;
    set_current_thread_index(0);
    for (ShaderInstance* s : host.output) {
        OutputState state{};
        state.x_resolution = host.camera.x_resolution;
        state.y_resolution = host.camera.y_resolution;
        state.color_buffer = host.buffers.handle(BufferKind::color);
        state.depth_buffer = host.buffers.handle(BufferKind::depth);
        state.label_buffer = host.buffers.handle(BufferKind::label);
        state.camera = &host.camera;
        record_call("output shader", nullptr, s->name);
        reinterpret_cast<OutputFunction>(reinterpret_cast<void*>(s->function))(&state,
                                                                               s->parameters());
    }
}

int Session::run(const Scene& scene, std::optional<std::pair<int, int>> frames) {
    load(scene);
    const int first = frames ? frames->first : scene.camera.frame;
    const int last = frames ? frames->second : scene.camera.frame;
    init();
    int status = 0;
    std::error_code ignored; // a folder that cannot be made shows when the picture is written
    std::filesystem::create_directories(active->settings.output_folder, ignored);
    for (int frame = first; frame <= last; ++frame) {
        render(frame);
        run_output_shaders();
        const std::filesystem::path file =
            active->settings.output_folder / (scene.name + "." + std::to_string(frame) + ".png");
        std::string error;
        if (!write_png(active->buffers.color, file, error)) {
            std::fprintf(stderr, "render: %s\n", error.c_str());
            status = 1;
            break;
        }
    }
    exit();
    return status;
}

FrameBuffers& Session::buffers() {
    return active->buffers;
}

Tag Session::tag(const std::string& name) const {
    SceneNames names(*active);
    std::string error;
    return names.tag_for("tag", name, error);
}

void* Session::parameters(const std::string& instance) {
    auto it = active->shaders_by_name.find(instance);
    return it == active->shaders_by_name.end() ? nullptr : it->second->parameters();
}

int Session::pin_count(Tag tag) const {
    return active->database.pin_count(tag);
}
const CameraRecord& Session::camera() const {
    return active->camera;
}
const OptionsRecord& Session::options() const {
    return active->options;
}

long live_allocations_count() {
    return live_allocations();
}
std::vector<Message> messages() {
    return captured_messages();
}
void clear_messages() {
    clear_captured_messages();
}
void print_messages(bool printed) {
    set_messages_printed(printed);
}

} // namespace stand_in

extern "C" int stand_in_render_file(const char* scene_file, const char* output_folder, int threads,
                                    int first_frame, int last_frame,
                                    const char* const* library_folders, int folder_count) {
    using namespace stand_in;
    try {
        const Scene scene = load_scene_file(scene_file);
        RunSettings settings;
        for (int i = 0; i < folder_count; ++i)
            settings.library_folders.push_back(library_folders[i]);
        settings.threads = threads;
        settings.output_folder = output_folder ? output_folder : ".";
        settings.progress = true;
        Session session(settings);
        std::optional<std::pair<int, int>> frames;
        if (first_frame <= last_frame) frames = std::make_pair(first_frame, last_frame);
        return session.run(scene, frames);
    } catch (const SceneError& e) {
        std::fprintf(stderr, "render: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render: %s\n", e.what());
        return 1;
    }
}
