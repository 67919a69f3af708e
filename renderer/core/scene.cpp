/*
 * Reads a scene from JSON and refuses whatever it does not understand with a SceneError that says
 * where. Control runs from load_scene_file through parse_scene to scene_from_json, which calls one
 * reader per section. A reader starts from the defaults of its settings struct, overrides just the
 * fields given and then checks ranges. References to shader instances are checked last, once every
 * section is in, so the order of sections in the document does not matter. Shape fields and shader
 * parameters are carried on as raw JSON for later stages to check.
 */
#include "scene.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace stand_in {

using nlohmann::json;

const char* generation_name(Generation generation) {
    return generation == Generation::older ? "older" : "newer";
}

// Linear search. The pointer leads into the shaders vector, so adding an instance may invalidate
// it; null means there is no such name.
const ShaderInstanceSettings* Scene::shader(const std::string& instance_name) const {
    for (const ShaderInstanceSettings& s : shaders)
        if (s.name == instance_name) return &s;
    return nullptr;
}

namespace {

// Declared noreturn, so the readers can treat a failed check as the end of the function. `where`
// is a path into the document, such as camera.resolution.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw SceneError(where + ": " + what);
}

// Makes a misspelt field an error instead of a silently kept default. It also establishes that the
// value is an object, which the lookups after it rely on. Required fields are not its concern:
// callers test for those themselves.
void allow_only(const json& object, const std::string& where,
                std::initializer_list<const char*> known) {
    if (!object.is_object()) fail(where, "expected an object");
    const std::set<std::string> names(known.begin(), known.end());
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!names.count(it.key())) fail(where, "unknown field \"" + it.key() + "\"");
}

// Whole numbers pass too: 2 and 2.0 are both numbers to the JSON library.
float number(const json& value, const std::string& where) {
    if (!value.is_number()) fail(where, "expected a number");
    return value.get<float>();
}

// Stricter than number: 2.0 is refused, because the library stores it as floating point.
int integer(const json& value, const std::string& where) {
    if (!value.is_number_integer()) fail(where, "expected an integer");
    return value.get<int>();
}

bool boolean(const json& value, const std::string& where) {
    if (!value.is_boolean()) fail(where, "expected true or false");
    return value.get<bool>();
}

std::string text(const json& value, const std::string& where) {
    if (!value.is_string()) fail(where, "expected a string");
    return value.get<std::string>();
}

// A name or null (none).
std::string optional_name(const json& value, const std::string& where) {
    // Null becomes the empty string, which require_shader lets pass later on.
    return value.is_null() ? std::string() : text(value, where);
}

// The length is checked before the elements are read, since indexing a const array past its end is
// undefined.
Vector3 vector3(const json& value, const std::string& where) {
    if (!value.is_array() || value.size() != 3) fail(where, "expected an array of 3 numbers");
    return {number(value[0], where), number(value[1], where), number(value[2], where)};
}

// Null gives an empty list and a lone string a list of one, so "a" and ["a"] mean the same. The
// order of a longer list is kept.
std::vector<std::string> names(const json& value, const std::string& where) {
    std::vector<std::string> result;
    if (value.is_null()) return result;
    if (value.is_string()) return {value.get<std::string>()};
    if (!value.is_array()) fail(where, "expected a list of names");
    for (const json& item : value)
        result.push_back(text(item, where));
    return result;
}

CameraSettings camera(const json& c) {
    const std::string where = "camera";
    allow_only(c, where,
               {"position", "look_at", "up", "focal_length", "aperture", "aspect", "resolution",
                "frame", "volume"});
    CameraSettings r;
    // The json is const here, and [] on a const object is undefined for a missing key. Every
    // optional field is therefore tested with contains first; new fields need the same guard.
    if (c.contains("position")) r.position = vector3(c["position"], where + ".position");
    if (c.contains("look_at")) r.look_at = vector3(c["look_at"], where + ".look_at");
    if (c.contains("up")) r.up = vector3(c["up"], where + ".up");
    if (c.contains("focal_length")) r.focal_length = number(c["focal_length"], where);
    if (c.contains("aperture")) r.aperture = number(c["aperture"], where);
    if (c.contains("aspect")) r.aspect = number(c["aspect"], where);
    if (c.contains("resolution")) {
        const json& res = c["resolution"];
        if (!res.is_array() || res.size() != 2) fail(where + ".resolution", "expected [x, y]");
        r.x_resolution = integer(res[0], where + ".resolution");
        r.y_resolution = integer(res[1], where + ".resolution");
        // The upper bound also keeps the pixel count small enough for an int: 16384 * 16384 is
        // 2^28.
        if (r.x_resolution <= 0 || r.y_resolution <= 0 || r.x_resolution > 16384 ||
            r.y_resolution > 16384)
            fail(where + ".resolution", "each side must lie in 1..16384");
    }
    if (c.contains("frame")) r.frame = integer(c["frame"], where + ".frame");
    if (c.contains("volume")) r.volume = optional_name(c["volume"], where + ".volume");
    // Done after all fields are read, so that defaults and given values face the same test.
    if (r.focal_length <= 0 || r.aperture <= 0 || r.aspect <= 0)
        fail(where, "focal_length, aperture and aspect must be positive");
    return r;
}

OptionSettings options(const json& o) {
    const std::string where = "options";
    allow_only(o, where,
               {"trace", "max_reflection_depth", "max_trace_depth", "shadow_mode",
                "reduced_shading", "reduced_shading_a", "reduced_shading_b", "samples", "threads",
                "seed", "thread_number_offset", "photons", "photon_count", "photon_radius"});
    OptionSettings r;
    if (o.contains("trace")) r.trace = boolean(o["trace"], where + ".trace");
    if (o.contains("max_reflection_depth"))
        r.max_reflection_depth = integer(o["max_reflection_depth"], where);
    if (o.contains("max_trace_depth")) r.max_trace_depth = integer(o["max_trace_depth"], where);
    if (o.contains("shadow_mode")) {
        const std::string mode = text(o["shadow_mode"], where + ".shadow_mode");
        if (mode != "simple" && mode != "segment")
            fail(where + ".shadow_mode", "expected \"simple\" or \"segment\"");
        // Only two modes get past the check above, so one flag can hold the choice: false stands
        // for "simple".
        r.segment_shadows = mode == "segment";
    }
    if (o.contains("reduced_shading"))
        r.reduced_shading = boolean(o["reduced_shading"], where + ".reduced_shading");
    if (o.contains("reduced_shading_a"))
        r.reduced_shading_a = integer(o["reduced_shading_a"], where);
    if (o.contains("reduced_shading_b"))
        r.reduced_shading_b = integer(o["reduced_shading_b"], where);
    if (o.contains("samples")) r.samples = integer(o["samples"], where + ".samples");
    // Outside the contains test on purpose of order: the value is final here, whether it was given
    // or left at its default. The other range checks of this reader work the same way.
    if (r.samples < 1 || r.samples > 1024) fail(where + ".samples", "must lie in 1..1024");
    if (o.contains("threads")) r.threads = integer(o["threads"], where + ".threads");
    if (r.threads < 0 || r.threads > 256) fail(where + ".threads", "must lie in 0..256");
    // Negative seeds are accepted and wrap around: -1 becomes 4294967295.
    if (o.contains("seed")) r.seed = static_cast<unsigned>(integer(o["seed"], where + ".seed"));
    if (o.contains("thread_number_offset"))
        r.thread_number_offset = integer(o["thread_number_offset"], where);
    if (o.contains("photons")) r.photons = boolean(o["photons"], where + ".photons");
    if (o.contains("photon_count")) r.photon_count = integer(o["photon_count"], where);
    if (r.photon_count < 1 || r.photon_count > 10000000)
        fail(where + ".photon_count", "must lie in 1..10000000");
    if (o.contains("photon_radius")) r.photon_radius = number(o["photon_radius"], where);
    // The negated form would reject NaN as well, which `<= 0` lets through.
    if (!(r.photon_radius > 0)) fail(where + ".photon_radius", "must be positive");
    return r;
}

// Multiplies scale, rotation and translation in that order, however the document lists them. The
// order matters because products of transforms do not commute, so an added step must be placed
// with care.
Transform object_transform(const json& t, const std::string& where) {
    allow_only(t, where, {"translate", "rotate", "scale"});
    Transform result;
    if (t.contains("scale")) {
        const json& s = t["scale"];
        // A single number scales all three axes: 2 is the same as [2, 2, 2].
        result = s.is_number() ? scaling({number(s, where), number(s, where), number(s, where)})
                               : scaling(vector3(s, where + ".scale"));
    }
    if (t.contains("rotate")) result = result * rotation_degrees(vector3(t["rotate"], where));
    if (t.contains("translate")) result = result * translation(vector3(t["translate"], where));
    return result;
}

// Spaces 0 and 1 come with every mesh; up to six more may be given.
std::vector<TextureSpaceSettings> texture_spaces(const json& list, const std::string& where) {
    if (!list.is_array()) fail(where, "expected a list of texture spaces");
    // The 6 is MAX_TEXTURE_SPACES less BUILT_IN_TEXTURE_SPACES from mesh.h, 8 - 2, so it has to
    // change together with them.
    if (list.size() > 6) fail(where, "at most 6 spaces beyond the two of every mesh");
    std::vector<TextureSpaceSettings> result;
    for (size_t i = 0; i < list.size(); ++i) {
        // Gives messages the position in the list, as in texture_spaces[1], since spaces have no
        // names.
        const std::string at = where + "[" + std::to_string(i) + "]";
        allow_only(list[i], at, {"from", "transform"});
        TextureSpaceSettings space;
        if (list[i].contains("from")) {
            const std::string from = text(list[i]["from"], at + ".from");
            if (from != "uv" && from != "object")
                fail(at + ".from", "expected \"uv\" or \"object\"");
            // Chooses which built-in space the transform starts from: "uv" the shape's own
            // parameterisation, "object" the position in object space.
            space.from_uv = from == "uv";
        }
        if (list[i].contains("transform"))
            space.transform = object_transform(list[i]["transform"], at + ".transform");
        // List order is the numbering: entry 0 becomes the mesh's space 2, entry 1 its space 3.
        result.push_back(space);
    }
    return result;
}

// Reads one object in two passes: the shape comes first, because it decides which other fields are
// allowed. allow_only does not fit here, as its list of names is fixed at the call.
ObjectSettings object(const json& o, int index) {
    std::string where = "objects[" + std::to_string(index) + "]";
    if (!o.is_object()) fail(where, "expected an object");
    ObjectSettings r;
    if (o.contains("name")) r.name = text(o["name"], where + ".name");
    // From here on messages use the name, which is easier to find in a scene than an index.
    // Unnamed objects keep objects[i].
    if (!r.name.empty()) where = "object \"" + r.name + "\"";
    if (!o.contains("shape")) fail(where, "missing \"shape\"");
    r.shape = text(o["shape"], where + ".shape");
    // The fields each shape may carry. This table settles names only; whether a field is present
    // and well formed is left to build_mesh. A new shape needs an entry here and a place in the
    // message below.
    static const std::map<std::string, std::set<std::string>> shapes = {
        {"sphere", {"center", "radius", "segments"}},
        {"quad", {"corners"}},
        {"plane", {"center", "size"}},
        {"box", {"min", "max"}},
        {"cylinder", {"center", "radius", "height", "segments"}},
        {"torus", {"center", "major_radius", "minor_radius", "segments"}},
        {"triangles", {"points", "indices", "uv"}},
    };
    auto shape = shapes.find(r.shape);
    if (shape == shapes.end())
        fail(where, "unknown shape \"" + r.shape +
                        "\" (sphere, quad, plane, box, cylinder, torus, triangles)");
    // Fields every shape accepts. The loop skips them, so a name added here must also be read
    // further down, or it would be accepted and then ignored.
    static const std::set<std::string> common = {"name",   "shape", "transform",     "material",
                                                 "volume", "label", "texture_spaces"};
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (common.count(it.key())) continue;
        // The test is per shape: "height" is fine for a cylinder but an error for a sphere.
        if (!shape->second.count(it.key()))
            fail(where, "unknown field \"" + it.key() + "\" for a " + r.shape);
        // Copied unread, so its type is still unknown at this point.
        r.geometry[it.key()] = it.value();
    }
    if (o.contains("transform")) r.object_to_world = object_transform(o["transform"], where);
    if (o.contains("material")) r.material = optional_name(o["material"], where + ".material");
    if (o.contains("volume")) r.volume = optional_name(o["volume"], where + ".volume");
    if (o.contains("texture_spaces"))
        r.texture_spaces = texture_spaces(o["texture_spaces"], where + ".texture_spaces");
    if (o.contains("label")) {
        const int label = integer(o["label"], where + ".label");
        // Must come before the cast, which would turn -1 into 4294967295.
        if (label < 0) fail(where + ".label", "must not be negative");
        r.label = static_cast<unsigned>(label);
    }
    return r;
}

LightSettings light(const json& l, int index) {
    std::string where = "lights[" + std::to_string(index) + "]";
    allow_only(l, where, {"name", "shader", "position", "direction", "samples"});
    LightSettings r;
    if (!l.contains("name")) fail(where, "missing \"name\"");
    r.name = text(l["name"], where + ".name");
    where = "light \"" + r.name + "\"";
    if (!l.contains("shader")) fail(where, "missing \"shader\"");
    r.shader = text(l["shader"], where + ".shader");
    // Equal when both are present or both are missing, so this one comparison rejects the two
    // wrong cases.
    if (l.contains("position") == l.contains("direction"))
        fail(where, "give either \"position\" or \"direction\"");
    r.directional = l.contains("direction");
    // One field serves both kinds of light: with `directional` set, position holds a direction, so
    // readers must look at the flag first.
    r.position = vector3(r.directional ? l["direction"] : l["position"], where);
    if (r.directional) {
        // A zero vector has no direction, and normalising it would divide by zero.
        if (length(r.position) == 0) fail(where + ".direction", "must not be zero");
        // Stored at unit length: [0, 0, -2] becomes [0, 0, -1].
        r.position = normalized(r.position);
    }
    if (l.contains("samples")) r.samples = integer(l["samples"], where + ".samples");
    if (r.samples < 1) fail(where + ".samples", "must be at least 1");
    return r;
}

// {"file": image} or {"solid": "noise" or "ramp", "scale": s, "axis": "x", "y" or "z"}.
TextureSettings texture(const std::string& name, const json& t,
                        const std::filesystem::path& directory) {
    const std::string where = "texture \"" + name + "\"";
    TextureSettings r;
    r.name = name;
    // A value that is not an object falls through to the allow_only further down, which reports
    // it.
    if (t.is_object() && t.contains("solid")) {
        // "file" is not in this list, so a texture giving both "file" and "solid" is refused.
        allow_only(t, where, {"solid", "scale", "axis"});
        SolidTexture solid;
        const std::string kind = text(t["solid"], where + ".solid");
        if (kind != "noise" && kind != "ramp")
            fail(where + ".solid", "expected \"noise\" or \"ramp\"");
        solid.kind = kind == "ramp" ? SolidTexture::ramp : SolidTexture::noise;
        if (t.contains("scale")) solid.scale = number(t["scale"], where + ".scale");
        if (t.contains("axis")) {
            const std::string axis = text(t["axis"], where + ".axis");
            if (axis != "x" && axis != "y" && axis != "z")
                fail(where + ".axis", "expected \"x\", \"y\" or \"z\"");
            // The check above leaves one letter, so x, y and z give 0, 1 and 2.
            solid.axis = axis[0] - 'x';
        }
        r.solid = solid;
        return r;
    }
    allow_only(t, where, {"file"});
    if (!t.contains("file")) fail(where, "missing \"file\" (or \"solid\")");
    r.file = text(t["file"], where + ".file");
    // Relative paths count from the scene's directory, not the working directory: "wood.png" in a
    // scene from scenes/ becomes scenes/wood.png.
    if (r.file.is_relative()) r.file = directory / r.file;
    return r;
}

} // namespace

Scene scene_from_json(const json& d, const std::string& name,
                      const std::filesystem::path& directory) {
    allow_only(d, "scene",
               {"generation", "libraries", "camera", "options", "textures", "shaders", "lights",
                "objects", "environment", "lens", "output"});
    Scene scene;
    scene.name = name;
    scene.directory = directory;
    // The only section without a default; an empty object fails here.
    if (!d.contains("generation")) fail("scene", "missing \"generation\" (older or newer)");
    const std::string generation = text(d["generation"], "generation");
    if (generation == "older")
        scene.generation = Generation::older;
    else if (generation == "newer")
        scene.generation = Generation::newer;
    else
        fail("generation", "expected \"older\" or \"newer\", not \"" + generation + "\"");
    if (d.contains("libraries")) scene.libraries = names(d["libraries"], "libraries");
    if (d.contains("camera")) scene.camera = camera(d["camera"]);
    if (d.contains("options")) scene.options = options(d["options"]);
    if (d.contains("textures")) {
        const json& t = d["textures"];
        if (!t.is_object()) fail("textures", "expected an object of named textures");
        // The JSON library keeps object keys sorted, so textures, and the shader instances below,
        // are stored by name and not in the order written.
        for (auto it = t.begin(); it != t.end(); ++it)
            scene.textures.push_back(texture(it.key(), it.value(), directory));
    }
    if (d.contains("shaders")) {
        const json& s = d["shaders"];
        if (!s.is_object()) fail("shaders", "expected an object of named shader instances");
        for (auto it = s.begin(); it != s.end(); ++it) {
            const std::string where = "shader instance \"" + it.key() + "\"";
            allow_only(it.value(), where, {"shader", "params"});
            ShaderInstanceSettings instance;
            instance.name = it.key();
            if (!it.value().contains("shader")) fail(where, "missing \"shader\"");
            instance.shader = text(it.value()["shader"], where + ".shader");
            if (it.value().contains("params")) {
                // Only checked to be an object; the names and types inside depend on the shader
                // and are not examined here.
                instance.params = it.value()["params"];
                if (!instance.params.is_object()) fail(where + ".params", "expected an object");
            }
            scene.shaders.push_back(std::move(instance));
        }
    }
    if (d.contains("lights")) {
        if (!d["lights"].is_array()) fail("lights", "expected a list");
        // Counts entries for the messages, since an entry may fail before its name is known.
        int i = 0;
        for (const json& l : d["lights"])
            scene.lights.push_back(light(l, i++));
    }
    if (d.contains("objects")) {
        if (!d["objects"].is_array()) fail("objects", "expected a list");
        int i = 0;
        for (const json& o : d["objects"])
            scene.objects.push_back(object(o, i++));
    }
    if (d.contains("environment"))
        scene.environment = optional_name(d["environment"], "environment");
    if (d.contains("lens")) scene.lens = names(d["lens"], "lens");
    if (d.contains("output")) scene.output = names(d["output"], "output");

    // Every name a scene uses must stand for something it defines.
    auto require_shader = [&](const std::string& instance, const std::string& where) {
        // An empty name means none was given and is accepted. Anything else must match an instance
        // exactly, so a mistyped name fails at load.
        if (!instance.empty() && !scene.shader(instance))
            fail(where, "no shader instance named \"" + instance + "\"");
    };
    for (const LightSettings& l : scene.lights)
        require_shader(l.shader, "light \"" + l.name + "\"");
    for (const ObjectSettings& o : scene.objects) {
        require_shader(o.material, "object \"" + o.name + "\" material");
        require_shader(o.volume, "object \"" + o.name + "\" volume");
    }
    // The remaining references: single names may be empty, while each entry of the lens and output
    // lists is checked on its own.
    require_shader(scene.environment, "environment");
    require_shader(scene.camera.volume, "camera volume");
    for (const std::string& l : scene.lens)
        require_shader(l, "lens");
    for (const std::string& o : scene.output)
        require_shader(o, "output");
    return scene;
}

Scene parse_scene(const std::string& text, const std::string& name,
                  const std::filesystem::path& directory) {
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error& e) {
        // Turn the byte position into a line and column.
        const size_t offset = std::min<size_t>(e.byte > 0 ? e.byte - 1 : 0, text.size());
        int line = 1, column = 1;
        for (size_t i = 0; i < offset; ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        std::string what = e.what();
        // Keeps only what follows the last ": ", dropping the library's prefix and its own
        // position. A message without that separator is used whole.
        const size_t colon = what.rfind(": ");
        if (colon != std::string::npos) what = what.substr(colon + 2);
        throw SceneError("JSON error at line " + std::to_string(line) + ", column " +
                         std::to_string(column) + ": " + what);
    }
    return scene_from_json(document, name, directory);
}

Scene load_scene_file(const std::filesystem::path& path) {
    // Binary mode leaves line endings alone, so byte positions in errors match the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SceneError(path.string() + ": cannot open the scene file");
    std::stringstream content;
    // An empty file leaves the text empty, which parse_scene then reports as a JSON error.
    content << in.rdbuf();
    try {
        // For scenes/room.json the scene is named "room" and its relative texture paths start from
        // scenes.
        return parse_scene(content.str(), path.stem().string(), path.parent_path());
    } catch (const SceneError& e) {
        // Rethrown with the path in front, because the inner functions see only text and cannot
        // name the file.
        throw SceneError(path.string() + ": " + e.what());
    }
}

} // namespace stand_in
