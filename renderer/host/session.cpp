// The session: the host's data for one scene, the scene loaded into it step by step, and what
// tests may read of it.
#include <algorithm>
#include <dlfcn.h>
#include <future>
#include <map>

#include "loading.h"
#include "memory.h"
#include "tiles.h"

namespace stand_in {

namespace {

// Builds a scene into one shared Host and gives access to it while the session lives. Session
// creates and deletes the host, and shader services reach it through current_host(). Loading
// depends on its order: items get their tags first, because parameter blocks store tags, and the
// camera is placed before lights and objects, whose transforms use it. Shader instances shared by
// several objects are copied once their blocks are filled. Then texture spaces are checked and
// each reachable instance is tied to an object.
Host* active = nullptr;
// Every thread has its own index, 0 until that thread sets it.
thread_local int thread_index = 0;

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
    // Relative to the scene file's folder. A name that finds nothing is handed on as it is: a
    // shader completes a base name (hair for hair.12.kxh), maps a path of another machine
    // through linktab.ini, or says what it cannot open. Only what no shader can read as a file
    // (a folder, a device, a FIFO) is refused.
    std::string file_path(const std::string& given, std::string& error) override {
        std::filesystem::path path = given;
        if (path.is_relative()) path = std::filesystem::absolute(host_.scene.directory / path);
        path = path.lexically_normal();
        std::error_code ignored;
        const std::filesystem::file_type type = std::filesystem::status(path, ignored).type();
        using std::filesystem::file_type;
        if (type == file_type::directory)
            error = "\"" + path.string() + "\" is a folder, not a file";
        else if (type == file_type::character || type == file_type::block)
            error = "\"" + path.string() + "\" is a device, not a file";
        else if (type != file_type::regular && type != file_type::not_found &&
                 type != file_type::none)
            error = "\"" + path.string() + "\" is not a regular file";
        return error.empty() ? path.string() : std::string();
    }
    Tag string_tag(const std::string& text) override {
        host_.strings.push_back(std::make_unique<std::string>(text));
        return host_.database.add(ItemKind::string, host_.strings.back()->data());
    }

  private:
    Host& host_;
};

} // namespace

// Null while no session exists, which the services test for.
Host* current_host() {
    return active;
}
int current_thread_index() {
    return thread_index;
}
void set_current_thread_index(int index) {
    thread_index = index;
}

// The database hands out untyped data, so the kind is checked before the cast. A tag of another
// kind gives null, which lets callers try one kind after another.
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
// A light answers to two tags, its own and its instance's. The instance tag's data is the light's
// instance record, not the Light, so the light is found by searching.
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
    // Tested before anything is created, so a refused second session leaves the first one's host
    // in place.
    if (active) throw SceneError("one render session at a time");
    active = new Host;
    active->settings = std::move(settings);
}

Session::~Session() {
    Host* host = active;
    // Runs while active is still set, so code called from it can reach the host.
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

// First step of the load, so a scene of the wrong generation is refused before the host is
// changed.
void check_generation(const Scene& scene) {
    if (scene.generation != host_generation)
        fail("the scene is for the " + std::string(generation_name(scene.generation)) +
             " generation, this host module is the " + generation_name(host_generation) + " one");
}

void find_own_module(Host& host) {
    // RTLD_NOLOAD gives a handle only if the module is already loaded, and null otherwise.
    host.own_module = dlopen(own_file().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (host.own_module) dlclose(host.own_module); // keep no extra reference
}

// Tags first: parameters name instances, textures and lights of the whole scene.
void name_shader_instances(Host& host) {
    // Instances are created in the scene's order, so shaders[i] belongs to scene.shaders[i];
    // fill_parameter_blocks relies on this pairing.
    for (const ShaderInstanceSettings& settings : host.scene.shaders) {
        auto s = std::make_unique<ShaderInstance>();
        s->name = settings.name;
        s->shader = settings.shader;
        // The database keeps a plain pointer. It stays valid because the instance is on the heap
        // and only its owning pointer moves into the list.
        s->tag = host.database.add(ItemKind::shader_instance, s.get(), s->name);
        s->record.instance = s->tag;
        host.shaders_by_name[s->name] = s.get();
        host.shaders.push_back(std::move(s));
    }
}

void load_textures(Host& host) {
    for (const TextureSettings& settings : host.scene.textures) {
        auto t = std::make_unique<Texture>();
        t->name = settings.name;
        t->solid = settings.solid;
        std::string error;
        // A solid texture is computed from the coordinate, so no image is loaded for it.
        if (!t->solid && !t->image.load(settings.file, error))
            fail("texture \"" + settings.name + "\": " + error);
        t->tag = host.database.add(ItemKind::texture, t.get(), t->name);
        host.textures.push_back(std::move(t));
    }
}

// Internal space is the camera's. Lights and objects are placed with this matrix, so the camera
// comes before them.
void place_camera(Host& host) {
    const CameraSettings& c = host.scene.camera;
    host.world_to_internal = look_at(c.position, c.look_at, c.up);
    invert(host.world_to_internal, host.internal_to_world);
}

void place_lights(Host& host) {
    for (const LightSettings& settings : host.scene.lights) {
        auto l = std::make_unique<Light>();
        l->name = settings.name;
        l->shader = host.shaders_by_name.at(settings.shader);
        l->directional = settings.directional;
        // For a directional light the setting's position is read as a direction: it is transformed
        // as a vector and brought to unit length, where a positioned light transforms it as a
        // point.
        if (l->directional)
            l->direction = normalized(host.world_to_internal.vector(settings.position));
        else
            l->position = host.world_to_internal.point(settings.position);
        l->samples = settings.samples;
        l->tag = host.database.add(ItemKind::light, l.get(), l->name);
        // The record leads from the instance tag back to the light; its address is fixed because
        // it lies inside the heap-allocated Light.
        l->instance_record.light_tag = l->tag;
        l->instance_tag = host.database.add(ItemKind::light_instance, &l->instance_record, l->name);
        host.lights.push_back(std::move(l));
    }
}

// The objects' meshes in internal space, and the first object each material and volume serves;
// their intersection tree is built on another thread while the rest of the scene loads. A scene
// with displaced objects gets its tree at each frame's start, once they have moved
// (apply_displacement): the one built here is empty, so that no tree is built only to be thrown
// away, and a ray before the first frame meets nothing.
std::future<std::unique_ptr<Tracer>> build_objects(Host& host) {
    for (const ObjectSettings& settings : host.scene.objects) {
        auto o = std::make_unique<Object>();
        o->name = settings.name;
        o->label = settings.label;
        o->object_to_internal =
            translation(shape_center(settings)) * settings.object_to_world * host.world_to_internal;
        invert(o->object_to_internal, o->internal_to_object);
        o->mesh = transformed(build_mesh(settings), o->object_to_internal);
        if (!all_finite(o->mesh))
            fail("object \"" + o->name +
                 "\": its points lie beyond the single-precision range once placed");
        o->surface_point = o->object_to_internal.point(surface_point(settings));
        if (!settings.material.empty()) o->material = host.shaders_by_name.at(settings.material);
        if (!settings.volume.empty()) o->volume = host.shaders_by_name.at(settings.volume);
        if (!settings.displace.empty()) {
            o->displace = host.shaders_by_name.at(settings.displace);
            o->undisplaced = o->mesh;
        }
        o->tag = host.database.add(ItemKind::object, o.get(), o->name);
        for (ShaderInstance* s : {o->material, o->displace})
            if (s && !s->used_by_object) s->used_by_object = o->tag;
        if (o->volume) {
            o->volume->used_as_volume = true;
            if (!o->volume->used_by_object) o->volume->used_by_object = o->tag;
        }
        host.objects.push_back(std::move(o));
    }
    std::vector<Mesh> meshes;
    if (std::none_of(host.objects.begin(), host.objects.end(),
                     [](const auto& object) { return object->displace != nullptr; }))
        for (const auto& object : host.objects)
            meshes.push_back(object->mesh);
    // The render threads join the build; nothing else runs on them until the tree is taken.
    return std::async(std::launch::async,
                      [meshes = std::move(meshes), threads = host.render_threads.get()] {
                          return std::make_unique<Tracer>(meshes, threads);
                      });
}

void fill_parameter_blocks(Host& host, const std::vector<std::filesystem::path>& library_places) {
    SceneNames names(host);
    // Pairs instances with settings by position, so this must run before copies are inserted into
    // host.shaders.
    for (size_t i = 0; i < host.shaders.size(); ++i) {
        ShaderInstance& s = *host.shaders[i];
        // Comes first because the block is laid out from the declaration.
        resolve_shader(host, s, library_places);
        s.block = fill_block(*s.declaration, host.scene.shaders[i].params, host_generation, names,
                             "shader instance \"" + s.name + "\"");
#if SHADER_INTERFACE_OLDER
        s.record.attachment_offset = s.block->attachment_offset();
#endif
    }
}

// "a material shader", "an output shader".
std::string a_shader_of(const std::string& kinds) {
    const bool vowel = !kinds.empty() && std::string("aeiou").find(kinds[0]) != std::string::npos;
    return (vowel ? "an " : "a ") + kinds + " shader";
}

// A slot calls its shader with the result and the state of its kind: a shader of another kind
// would write past the result it is given or read a state it was not given.
void check_kind(Host& host, const std::string& instance, const char* kind,
                const std::string& slot) {
    if (instance.empty()) return;
    const ShaderInstance& s = *host.shaders_by_name.at(instance);
    if (s.declaration->serves(kind)) return;
    fail(slot + ": shader instance \"" + instance + "\" (" + s.shader + ") is " +
         a_shader_of(s.declaration->kind_names()) + ", and the slot takes " + a_shader_of(kind));
}

// Parameters of type texture, and older attachments, are looked up as textures.
void check_texture_kinds(Host& host, const DeclaredType& type, const nlohmann::json& value,
                         const std::string& at) {
    if (value.is_object() && value.contains("attach") && value["attach"].is_string()) {
        check_kind(host, value["attach"], "texture", at);
        return;
    }
    switch (type.kind) {
    case DeclaredType::texture:
        if (value.is_string() && host.shaders_by_name.count(value.get<std::string>()))
            check_kind(host, value, "texture", at);
        break;
    case DeclaredType::array:
        if (value.is_array())
            for (size_t k = 0; k < value.size(); ++k)
                check_texture_kinds(host, *type.element, value[k],
                                    at + "[" + std::to_string(k) + "]");
        break;
    case DeclaredType::record:
        for (const DeclaredField& f : type.fields)
            if (value.is_object() && value.contains(f.name))
                check_texture_kinds(host, *f.type, value[f.name], at + "." + f.name);
        break;
    default:
        break;
    }
}

void check_kinds(Host& host) {
    const Scene& scene = host.scene;
    for (const ObjectSettings& o : scene.objects) {
        check_kind(host, o.material, "material", "object \"" + o.name + "\" material");
        check_kind(host, o.volume, "volume", "object \"" + o.name + "\" volume");
        check_kind(host, o.displace, "displacement", "object \"" + o.name + "\" displace");
    }
    for (const LightSettings& l : scene.lights)
        check_kind(host, l.shader, "light", "light \"" + l.name + "\"");
    check_kind(host, scene.environment, "environment", "environment");
    check_kind(host, scene.camera.volume, "volume", "camera volume");
    for (const std::string& l : scene.lens)
        check_kind(host, l, "lens", "lens");
    for (const std::string& o : scene.output)
        check_kind(host, o, "output", "output");
    for (const ShaderInstanceSettings& settings : scene.shaders) {
        const ShaderDeclaration& declaration = *host.shaders_by_name.at(settings.name)->declaration;
        for (const DeclaredField& p : declaration.parameters)
            if (settings.params.contains(p.name))
                check_texture_kinds(host, *p.type, settings.params[p.name],
                                    "shader instance \"" + settings.name + "\" parameter \"" +
                                        p.name + "\"");
    }
}

// A copy of an instance for one more object: the same shader and parameters in a block, record
// and tag of its own, placed after the original so that the inits keep the scene's order.
ShaderInstance* copy_for_object(Host& host, const ShaderInstance& original, Tag object) {
    auto s = std::make_unique<ShaderInstance>();
    s->name = original.name;
    s->shader = original.shader;
    s->library = original.library;
    s->function = original.function;
    s->init = original.init;
    s->exit = original.exit;
    s->declaration = original.declaration;
    s->tag = host.database.add(ItemKind::shader_instance, s.get(), s->name);
    // The copied record still names the original instance, so its tag is replaced at once.
    s->record = original.record;
    s->record.instance = s->tag;
    SceneNames names(host);
    // The block is filled again from the scene's parameters, not copied from the original's, so
    // writes to one do not show in the other.
    s->block = fill_block(*s->declaration, host.scene.shader(s->name)->params, host_generation,
                          names, "shader instance \"" + s->name + "\"");
    s->used_by_object = object;
    ShaderInstance* copy = s.get();
    // With instances A and B, the first copy of A gives A, A1, B and the second A, A1, A2, B.
    // Inserting moves the owning pointers but not the instances, so pointers and tags held
    // elsewhere stay valid.
    auto after = std::find_if(host.shaders.begin(), host.shaders.end(),
                              [&original](const auto& o) { return o.get() == &original; }) +
                 1;
    while (after != host.shaders.end() && (*after)->name == original.name)
        ++after; // the copies made before this one
    host.shaders.insert(after, std::move(s));
    return copy;
}

// An instance that is the material or volume of several objects serves the first of them; each
// further object gets a copy. So every object has its own instance init, with itself as
// instance_tag, and its own block for what that init writes (the container shaders keep a record
// per object; a flag array or film slot filled at init belongs to one object).
void copy_shared_instances(Host& host) {
    // Remembers the first object met for each original instance.
    std::map<const ShaderInstance*, Tag> served;
    // Keyed by original and object, so an object using one instance as both material and volume
    // gets a single copy for the two roles.
    std::map<std::pair<const ShaderInstance*, Tag>, ShaderInstance*> copies;
    for (auto& object : host.objects)
        for (ShaderInstance** role : {&object->material, &object->volume}) {
            if (!*role) continue;
            // emplace keeps an existing entry, so this is the first object served. If objects 1
            // and 2 share a material, 1 keeps the original, and at 2 the stored tag differs and a
            // copy is made.
            const Tag first = served.emplace(*role, object->tag).first->second;
            if (first == object->tag) continue;
            ShaderInstance*& copy = copies[{*role, object->tag}];
            if (!copy) copy = copy_for_object(host, **role, object->tag);
            // copy_for_object does not carry this flag over, so it is set here for the volume
            // role.
            if (role == &object->volume) copy->used_as_volume = true;
            *role = copy;
        }
}

// The shader instances a parameter value names (textures, shaders, tags, attachments).
void named_instances(Host& host, const DeclaredType& type, const nlohmann::json& value,
                     std::vector<ShaderInstance*>& found) {
    // An attachment wraps its shader's name in an object; the inner name is looked up as if it
    // stood there directly.
    if (value.is_object() && value.contains("attach") && value["attach"].is_string()) {
        named_instances(host, type, value["attach"], found);
        return;
    }
    switch (type.kind) {
    case DeclaredType::texture:
    case DeclaredType::shader:
    case DeclaredType::tag:
        if (value.is_string()) {
            // A name that is not a shader instance, such as an image texture's, is passed over:
            // just the instances matter here.
            auto named = host.shaders_by_name.find(value.get<std::string>());
            if (named != host.shaders_by_name.end()) found.push_back(named->second);
        }
        break;
    case DeclaredType::array:
        if (value.is_array())
            for (const nlohmann::json& element : value)
                named_instances(host, *type.element, element, found);
        break;
    // Fields missing from the value are skipped, so defaults inside a record are not searched.
    case DeclaredType::record:
        for (const DeclaredField& f : type.fields)
            if (value.is_object() && value.contains(f.name))
                named_instances(host, *f.type, value[f.name], found);
        break;
    default:
        break;
    }
}

// An instance that an object's material or volume reaches through its parameters (a texture of a
// layer, a texture of that texture) is used by that object too: the first such object gives the
// state of its instance init.
void mark_reached_instances(Host& host) {
    for (const auto& object : host.objects) {
        std::vector<ShaderInstance*> reached;
        for (ShaderInstance* s : {object->material, object->volume, object->displace})
            if (s) reached.push_back(s);
        // Goes by index because the list grows during the loop, which could invalidate iterators.
        // Newly found instances are thus searched in their turn.
        for (size_t next = 0; next < reached.size(); ++next) {
            const ShaderInstance& s = *reached[next];
            // Copies keep the original's name, so they find the same parameters in the scene.
            const nlohmann::json& params = host.scene.shader(s.name)->params;
            std::vector<ShaderInstance*> named;
            for (const DeclaredField& p : s.declaration->parameters)
                named_instances(host, *p.type,
                                params.contains(p.name) ? params[p.name] : p.default_value, named);
            // Adding an instance once per object also ends the search when parameters form a
            // circle, such as A naming B and B naming A.
            for (ShaderInstance* n : named)
                if (std::find(reached.begin(), reached.end(), n) == reached.end())
                    reached.push_back(n);
        }
        // Objects are visited in scene order and a tag already set is kept, so the first object
        // stays the instance's user.
        for (ShaderInstance* s : reached)
            if (!s->used_by_object) s->used_by_object = object->tag;
    }
}

// The space field of an array of layers (texture layers, displacement layers), if it has one.
const DeclaredField* layer_space_field(const DeclaredType& type) {
    // The array test comes first because the element type is looked at only for arrays.
    if (type.kind != DeclaredType::array || type.element->kind != DeclaredType::record)
        return nullptr;
    for (const DeclaredField& f : type.element->fields)
        if (f.name == "space" && f.type->kind == DeclaredType::integer) return &f;
    return nullptr;
}

// A layer naming a texture space its object does not carry would have its shader read past the
// state's list of spaces: refused here instead.
void check_texture_spaces(Host& host) {
    for (const auto& object : host.objects) {
        // Spaces are numbered from 0, so the count itself is already out of range: with two
        // spaces, 0 and 1 pass and 2 is refused.
        const int count = static_cast<int>(object->mesh.spaces.size());
        for (const ShaderInstance* s : {object->material, object->volume, object->displace}) {
            if (!s) continue;
            const nlohmann::json& params = host.scene.shader(s->name)->params;
            for (const DeclaredField& p : s->declaration->parameters) {
                const DeclaredField* space_field = layer_space_field(*p.type);
                if (!space_field) continue;
                // A parameter the scene leaves out is checked through its default, since that is
                // what the shader would get.
                const nlohmann::json& layers =
                    params.contains(p.name) ? params[p.name] : p.default_value;
                if (!layers.is_array()) continue;
                for (size_t k = 0; k < layers.size(); ++k) {
                    const nlohmann::json& given = layers[k].contains("space")
                                                      ? layers[k]["space"]
                                                      : space_field->default_value;
                    // A space that is not an integer, such as a missing default, is checked as
                    // space 0.
                    const int space = given.is_number_integer() ? given.get<int>() : 0;
                    if (space >= 0 && space < count) continue;
                    fail("shader instance \"" + s->name + "\" parameter \"" + p.name + "\"[" +
                         std::to_string(k) + "].space: object \"" + object->name +
                         "\" has no texture space " + std::to_string(space) + " (it has 0 to " +
                         std::to_string(count - 1) + ")");
                }
            }
        }
    }
}

void fill_camera_and_options(Host& host) {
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
    // The two generations code the same setting differently: 1 here, the character 's' in the
    // older one.
    host.options.shadow_mode = o.segment_shadows ? 1 : 0;
#else
    host.options.shadow_mode = o.segment_shadows ? 's' : 0;
    host.options.reduced_shading_a = o.reduced_shading_a;
    host.options.reduced_shading_b = o.reduced_shading_b;
#endif
    // Film buffers follow the camera's resolution.
    host.buffers.resize(c.x_resolution, c.y_resolution);
}

void prepare_threads(Host& host) {
    const OptionSettings& o = host.scene.options;
    host.threads = threads_for(o.threads);
    host.thread_slots.resize(host.threads);
    host.render_threads = std::make_unique<RenderThreads>(host.threads);
    for (int i = 0; i < host.threads; ++i) {
        host.thread_slots[i].number = o.thread_number_offset + i;
#if SHADER_INTERFACE_NEWER
        host.thread_slots[i].info.thread_number = host.thread_slots[i].number;
#endif
    }
}

// The instances the scene gives a role: environment, camera volume, lens and output shaders.
void assign_roles(Host& host) {
    // An empty name means the role is unused. A name that matches no instance makes at() throw.
    const Scene& scene = host.scene;
    if (!scene.environment.empty()) host.environment = host.shaders_by_name.at(scene.environment);
    if (!scene.camera.volume.empty()) {
        ShaderInstance* volume = host.shaders_by_name.at(scene.camera.volume);
        volume->used_as_volume = true;
        host.camera.camera_volume = volume->tag;
    }
    // The scene's order becomes the chain's order, which mi_trace_eye follows from one lens to the
    // next.
    for (const std::string& l : scene.lens)
        host.lens.push_back(host.shaders_by_name.at(l));
    for (const std::string& l : scene.output)
        host.output.push_back(host.shaders_by_name.at(l));
}

// Everything a render needs, checked before any shader runs.
void load_into(Host& host, const Scene& scene) {
    check_generation(scene);
    host.scene = scene;
    if (host.settings.threads > 0) host.scene.options.threads = host.settings.threads;
    find_own_module(host);
    std::vector<std::filesystem::path> library_places;
    load_libraries(host, library_places);
    name_shader_instances(host);
    load_textures(host);
    place_camera(host);
    place_lights(host);
    prepare_threads(host);
    std::future<std::unique_ptr<Tracer>> tracer = build_objects(host);
    fill_parameter_blocks(host, library_places);
    check_kinds(host);
    copy_shared_instances(host);
    check_texture_spaces(host);
    mark_reached_instances(host);
    fill_camera_and_options(host);
    assign_roles(host);
    seed_shared_random(host.scene.options.seed);
    host.tracer = tracer.get();
}

} // namespace

void Session::load(const Scene& scene) {
    try {
        load_into(*active, scene);
    } catch (const SceneError& e) {
        if (scene.file.empty()) throw;
        throw SceneError(scene.file.string() + ": " + e.what());
    }
}

// The reference leads into the active host and ends with the session, as do those from camera()
// and options().
FrameBuffers& Session::buffers() {
    return active->buffers;
}

// Searches all kinds of items; an unknown name gives 0 and its error text is dropped.
Tag Session::tag(const std::string& name) const {
    SceneNames names(*active);
    std::string error;
    return names.tag_for("tag", name, error);
}

// Gives the block of the instance first created under this name, not that of a copy made for a
// further object. An unknown name gives null.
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
