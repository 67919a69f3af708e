/*
 * Turns a scene description in JSON into a checked Scene, stopping at the first fault.
 * load_scene_file vets and reads the file, parse_scene parses its text, and scene_from_json hands
 * the sections to small readers such as camera, light and object. A reader starts from its
 * settings' defaults and overwrites the fields that are present, passing along a `where` text that
 * tells the error which value is meant. Shader names are checked last, once every section has been
 * read, so the order of sections in the document does not matter.
 */
#include "scene.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

#include "scene_values.h"

namespace stand_in {

using nlohmann::json;

const char* generation_name(Generation generation) {
    return generation == Generation::older ? "older" : "newer";
}

// Linear search that returns the first match, or null if there is none. The pointer leads into
// `shaders`, so it holds only until that vector changes or the Scene goes away.
const ShaderInstanceSettings* Scene::shader(const std::string& instance_name) const {
    for (const ShaderInstanceSettings& s : shaders)
        if (s.name == instance_name) return &s;
    return nullptr;
}

namespace {

// Being noreturn, it lets the readers go on after a check as if the value had passed, with no
// return of their own.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    scene_fail(where, what);
}

// Also the check that the value is an object at all. Readers call it before they use contains and
// [], and they look up a key only after contains, because [] on a constant json needs the key to
// exist.
void allow_only(const json& object, const std::string& where,
                std::initializer_list<const char*> known) {
    if (!object.is_object()) fail(where, "expected an object");
    const std::set<std::string> names(known.begin(), known.end());
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!names.count(it.key())) fail(where, "unknown field \"" + it.key() + "\"");
}

float number(const json& value, const std::string& where) {
    return single_precision(value, where);
}

// The bounds default to the whole range of int. Callers that narrow them stay inside it, so the
// result fits the cast.
int integer(const json& value, const std::string& where, int lowest = INT32_MIN,
            int highest = INT32_MAX) {
    return static_cast<int>(whole_number(value, where, lowest, highest));
}

// Only the JSON literals pass: 0, 1 and "true" are refused.
bool boolean(const json& value, const std::string& where) {
    if (!value.is_boolean()) fail(where, "expected true or false");
    return value.get<bool>();
}

// The library's message without its "[json.exception...] " prefix and position.
std::string json_message(const json::exception& e) {
    std::string what = e.what();
    const size_t colon = what.rfind(": ");
    if (colon != std::string::npos) return what.substr(colon + 2);
    // With no colon, what follows the bracketed prefix is kept, so "[x] out of range" gives "out
    // of range". A message without a prefix is returned whole.
    const size_t bracket = what.find("] ");
    return bracket == std::string::npos ? what : what.substr(bracket + 2);
}

std::string text(const json& value, const std::string& where) {
    if (!value.is_string()) fail(where, "expected a string");
    return value.get<std::string>();
}

// A name or null (none).
std::string optional_name(const json& value, const std::string& where) {
    // Null and "" both come out as the empty string, which the name check at the end of
    // scene_from_json takes as no shader wanted.
    return value.is_null() ? std::string() : text(value, where);
}

Vector3 vector3(const json& value, const std::string& where) {
    if (!value.is_array() || value.size() != 3) fail(where, "expected an array of 3 numbers");
    return {number(value[0], where), number(value[1], where), number(value[2], where)};
}

// Null gives an empty list and a lone string a list of one, so "a" and ["a"] mean the same. An
// array keeps its order, and one item that is not a string fails the whole list.
std::vector<std::string> names(const json& value, const std::string& where) {
    std::vector<std::string> result;
    if (value.is_null()) return result;
    if (value.is_string()) return {value.get<std::string>()};
    if (!value.is_array()) fail(where, "expected a list of names");
    check_list_length(value, where);
    for (const json& item : value)
        result.push_back(text(item, where));
    return result;
}

CameraSettings camera(const json& c) {
    const std::string where = "camera";
    allow_only(c, where,
               {"position", "look_at", "up", "focal_length", "aperture", "aspect", "resolution",
                "frame", "volume"});
    // Fields left out keep these defaults. The checks further down run on the merged result, so a
    // given aperture is tested together with a default aspect.
    CameraSettings r;
    if (c.contains("position")) r.position = vector3(c["position"], where + ".position");
    if (c.contains("look_at")) r.look_at = vector3(c["look_at"], where + ".look_at");
    if (c.contains("up")) r.up = vector3(c["up"], where + ".up");
    if (c.contains("focal_length"))
        r.focal_length = number(c["focal_length"], where + ".focal_length");
    if (c.contains("aperture")) r.aperture = number(c["aperture"], where + ".aperture");
    if (c.contains("aspect")) r.aspect = number(c["aspect"], where + ".aspect");
    if (c.contains("resolution")) {
        const json& res = c["resolution"];
        if (!res.is_array() || res.size() != 2) fail(where + ".resolution", "expected [x, y]");
        r.x_resolution = integer(res[0], where + ".resolution", 1, longest_side);
        r.y_resolution = integer(res[1], where + ".resolution", 1, longest_side);
        // Widened before the product is taken: two sides of 50000 would make 2500000000, more than
        // a 32-bit int holds.
        const long long pixels = static_cast<long long>(r.x_resolution) * r.y_resolution;
        if (pixels > pixel_budget)
            fail(where + ".resolution",
                 std::to_string(r.x_resolution) + " x " + std::to_string(r.y_resolution) + " is " +
                     std::to_string(pixels) + " pixels, above the budget of " +
                     std::to_string(pixel_budget) + " (2^26)");
    }
    // The range is symmetric, so negative frame numbers are accepted.
    if (c.contains("frame"))
        r.frame = integer(c["frame"], where + ".frame", -frame_limit, frame_limit);
    if (c.contains("volume")) r.volume = optional_name(c["volume"], where + ".volume");
    // Has to come before the divisions below, which need an aspect and an aperture other than
    // zero.
    if (r.focal_length <= 0 || r.aperture <= 0 || r.aspect <= 0)
        fail(where, "focal_length, aperture and aspect must be positive");
    // What the renderer derives in single precision must hold too: the image plane's height,
    // the scale back to raster positions, and the lengths of the eye rays from the centre out to
    // a corner, or the rays handed to the intersection library are no rays.
    const float height = r.aperture / r.aspect, raster_scale = r.aspect / r.aperture;
    const float half_width = 0.5f * r.aperture, half_height = 0.5f * height;
    // `centre` and `corner` are squared lengths. With focal_length 1, aperture 2 and aspect 2 the
    // plane is 1 high, its halves are 1 and 0.5, `centre` is 1 and `corner` is 1 + 0.25 + 1 =
    // 2.25.
    const float centre = r.focal_length * r.focal_length;
    const float corner = half_width * half_width + half_height * half_height + centre;
    // %g keeps very small and very large values readable: 1e-30 stays 1e-30, where std::to_string
    // would print 0.000000.
    auto number_text = [](float v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return std::string(text);
    };
    const std::string given = "focal_length " + number_text(r.focal_length) + ", aperture " +
                              number_text(r.aperture) + " and aspect " + number_text(r.aspect);
    // Both ends of the range matter. An aperture of 1e-30 over an aspect of 1e30 makes a height of
    // 1e-60, which becomes 0 in a float, while its inverse becomes infinite.
    if (!std::isfinite(height) || height == 0 || !std::isfinite(raster_scale) || raster_scale == 0)
        fail(where, given + " give an image plane whose height (aperture / aspect) single "
                            "precision cannot hold");
    // Squaring leaves the range sooner than the fields do: a focal_length of 1e20 gives infinity
    // and one of 1e-23 gives 0. Testing `corner` for infinity covers `centre` too, since `corner`
    // is `centre` plus terms that are not negative.
    if (!std::isfinite(corner) || centre == 0)
        fail(where, given + " give eye rays whose length single precision cannot hold");
    // Compared in double, so that far-apart points whose difference a float cannot hold fail too.
    const double dx = double(r.position.x) - r.look_at.x, dy = double(r.position.y) - r.look_at.y,
                 dz = double(r.position.z) - r.look_at.z;
    if (dx == 0 && dy == 0 && dz == 0) fail(where, "position and look_at must differ");
    // Each coordinate may fit a float while the difference does not: 3e38 and -3e38 lie 6e38
    // apart, above the largest float of about 3.4e38.
    if (!std::isfinite(float(dx)) || !std::isfinite(float(dy)) || !std::isfinite(float(dz)))
        fail(where, "position and look_at lie too far apart");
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
        r.max_reflection_depth =
            integer(o["max_reflection_depth"], where + ".max_reflection_depth");
    if (o.contains("max_trace_depth"))
        r.max_trace_depth = integer(o["max_trace_depth"], where + ".max_trace_depth");
    if (o.contains("shadow_mode")) {
        const std::string mode = text(o["shadow_mode"], where + ".shadow_mode");
        if (mode != "simple" && mode != "segment")
            fail(where + ".shadow_mode", "expected \"simple\" or \"segment\"");
        // The mode is reduced to one flag, so the check above must come first, or a misspelt mode
        // would pass as "simple".
        r.segment_shadows = mode == "segment";
    }
    if (o.contains("reduced_shading"))
        r.reduced_shading = boolean(o["reduced_shading"], where + ".reduced_shading");
    if (o.contains("reduced_shading_a"))
        r.reduced_shading_a = integer(o["reduced_shading_a"], where + ".reduced_shading_a");
    if (o.contains("reduced_shading_b"))
        r.reduced_shading_b = integer(o["reduced_shading_b"], where + ".reduced_shading_b");
    if (o.contains("samples"))
        r.samples = integer(o["samples"], where + ".samples", 1, most_samples);
    if (o.contains("threads")) r.threads = integer(o["threads"], where + ".threads", 0, 256);
    // Uses whole_number directly because seeds go up to 4294967295, which the int returned by
    // integer() cannot hold.
    if (o.contains("seed"))
        r.seed = static_cast<unsigned>(whole_number(o["seed"], where + ".seed", 0, UINT32_MAX));
    if (o.contains("thread_number_offset"))
        r.thread_number_offset = integer(o["thread_number_offset"], where + ".thread_number_offset",
                                         0, thread_number_offset_limit);
    if (o.contains("photons")) r.photons = boolean(o["photons"], where + ".photons");
    if (o.contains("photon_count"))
        r.photon_count = integer(o["photon_count"], where + ".photon_count", 1, 10000000);
    if (o.contains("photon_radius"))
        r.photon_radius = number(o["photon_radius"], where + ".photon_radius");
    // Stands outside the `if`, so it tests the default as well. Written as a negated comparison,
    // it would also refuse a NaN, which `<= 0` would let through.
    if (!(r.photon_radius > 0)) fail(where + ".photon_radius", "must be positive");
    return r;
}

// An object's transform is inverted (normals, object space); a texture space's is not.
Transform object_transform(const json& t, const std::string& where, bool inverted = false) {
    allow_only(t, where, {"translate", "rotate", "scale"});
    Transform result;
    if (t.contains("scale")) {
        const json& s = t["scale"];
        // A single number scales all three axes alike: 2 becomes (2, 2, 2).
        const Vector3 factors = s.is_number()
                                    ? Vector3{number(s, where), number(s, where), number(s, where)}
                                    : vector3(s, where + ".scale");
        // A zero factor flattens an axis and leaves no inverse. Texture spaces call this without
        // `inverted`, so they may flatten one.
        if (inverted && (factors.x == 0 || factors.y == 0 || factors.z == 0))
            fail(where + ".scale", "must not be zero");
        result = scaling(factors);
    }
    // The product is built as scale, rotate, translate, whatever order the document lists them in.
    // Matrix products do not commute, so swapping these steps would move and turn objects
    // differently.
    if (t.contains("rotate")) result = result * rotation_degrees(vector3(t["rotate"], where));
    if (t.contains("translate")) result = result * translation(vector3(t["translate"], where));
    return result;
}

// Spaces 0 and 1 come with every mesh; up to six more may be given.
std::vector<TextureSpaceSettings> texture_spaces(const json& list, const std::string& where) {
    if (!list.is_array()) fail(where, "expected a list of texture spaces");
    // The 6 is MAX_TEXTURE_SPACES less BUILT_IN_TEXTURE_SPACES from mesh.h (8 - 2). A change there
    // has to be made here and in the message too.
    if (list.size() > 6) fail(where, "at most 6 spaces beyond the two of every mesh");
    std::vector<TextureSpaceSettings> result;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string at = where + "[" + std::to_string(i) + "]";
        allow_only(list[i], at, {"from", "transform"});
        TextureSpaceSettings space;
        if (list[i].contains("from")) {
            const std::string from = text(list[i]["from"], at + ".from");
            if (from != "uv" && from != "object")
                fail(at + ".from", "expected \"uv\" or \"object\"");
            // The comparison yields just a flag, so any other word has to be refused before this
            // line.
            space.from_uv = from == "uv";
        }
        if (list[i].contains("transform"))
            space.transform = object_transform(list[i]["transform"], at + ".transform");
        result.push_back(space);
    }
    return result;
}

ObjectSettings object(const json& o, int index) {
    std::string where = "objects[" + std::to_string(index) + "]";
    if (!o.is_object()) fail(where, "expected an object");
    ObjectSettings r;
    if (o.contains("name")) r.name = text(o["name"], where + ".name");
    // Until the name is read, errors speak of objects[2], say; afterwards they use the name. An
    // object with no name, or an empty one, keeps its index.
    if (!r.name.empty()) where = "object \"" + r.name + "\"";
    if (!o.contains("shape")) fail(where, "missing \"shape\"");
    r.shape = text(o["shape"], where + ".shape");
    // The geometry fields that each shape takes beside the common ones. A new shape needs a row
    // here, its name in the message below, and support in build_mesh.
    static const std::map<std::string, std::set<std::string>> shapes = {
        {"sphere", {"center", "radius", "segments"}},
        {"quad", {"corners"}},
        {"plane", {"center", "size", "segments"}},
        {"box", {"min", "max"}},
        {"cylinder", {"center", "radius", "height", "segments"}},
        {"torus", {"center", "major_radius", "minor_radius", "segments"}},
        {"triangles", {"points", "indices", "uv"}},
    };
    auto shape = shapes.find(r.shape);
    if (shape == shapes.end())
        fail(where, "unknown shape \"" + r.shape +
                        "\" (sphere, quad, plane, box, cylinder, torus, triangles)");
    static const std::set<std::string> common = {"name",   "shape", "transform",      "material",
                                                 "volume", "label", "texture_spaces", "displace"};
    // Does the work of allow_only, which cannot serve here because the allowed fields depend on
    // the shape: "radius" passes for a sphere and is refused for a box.
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (common.count(it.key())) continue;
        if (!shape->second.count(it.key()))
            fail(where, "unknown field \"" + it.key() + "\" for a " + r.shape);
        // Copied as raw JSON, with only the field's name checked. Bad values come to light in
        // build_mesh, which throws a SceneError for them.
        r.geometry[it.key()] = it.value();
    }
    // Passing true makes a zero scale an error, since this transform gets inverted.
    if (o.contains("transform"))
        r.object_to_world = object_transform(o["transform"], where, true);
    if (o.contains("material")) r.material = optional_name(o["material"], where + ".material");
    if (o.contains("volume")) r.volume = optional_name(o["volume"], where + ".volume");
    if (o.contains("displace")) r.displace = optional_name(o["displace"], where + ".displace");
    if (o.contains("texture_spaces"))
        r.texture_spaces = texture_spaces(o["texture_spaces"], where + ".texture_spaces");
    if (o.contains("label")) {
        r.label = static_cast<unsigned>(whole_number(o["label"], where + ".label", 0, UINT32_MAX));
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
    // The two tests are equal both when neither field is given and when both are, so one
    // comparison refuses either case.
    if (l.contains("position") == l.contains("direction"))
        fail(where, "give either \"position\" or \"direction\"");
    r.directional = l.contains("direction");
    // `position` holds the direction of a directional light; `directional` tells which of the two
    // it is and must be read with it.
    r.position = vector3(r.directional ? l["direction"] : l["position"], where);
    if (r.directional) {
        // Tested before normalizing, which would otherwise divide by a zero length. A direction of
        // (0, 0, -5) is stored as (0, 0, -1).
        if (length(r.position) == 0) fail(where + ".direction", "must not be zero");
        r.position = normalized(r.position);
    }
    if (l.contains("samples"))
        r.samples = integer(l["samples"], where + ".samples", 1, most_samples);
    return r;
}

// {"file": image} or {"solid": "noise" or "ramp", "scale": s, "axis": "x", "y" or "z"}.
TextureSettings texture(const std::string& name, const json& t,
                        const std::filesystem::path& directory) {
    const std::string where = "texture \"" + name + "\"";
    TextureSettings r;
    r.name = name;
    // The presence of "solid" picks the kind of texture, and a "file" beside it is then refused as
    // unknown. A value that is not an object falls through to allow_only below, which reports it.
    if (t.is_object() && t.contains("solid")) {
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
            // The letters' codes follow one another, so x, y and z give 0, 1 and 2. This relies on
            // the check above having left just those three strings.
            solid.axis = axis[0] - 'x';
        }
        r.solid = solid;
        return r;
    }
    allow_only(t, where, {"file"});
    if (!t.contains("file")) fail(where, "missing \"file\" (or \"solid\")");
    r.file = text(t["file"], where + ".file");
    // Relative paths start from the scene's folder, not the working directory: "wood.png" with
    // directory "scenes" becomes "scenes/wood.png". Absolute paths stay as they are.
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
    // The generation has no default: a scene without one is refused.
    if (!d.contains("generation")) fail("scene", "missing \"generation\" (older or newer)");
    const std::string generation = text(d["generation"], "generation");
    if (generation == "older")
        scene.generation = Generation::older;
    else if (generation == "newer")
        scene.generation = Generation::newer;
    else
        fail("generation", "expected \"older\" or \"newer\", not \"" + generation + "\"");
    // Under the check below "wood_2" passes, while "../wood" and "wood.so" fail on their dots.
    if (d.contains("libraries")) scene.libraries = names(d["libraries"], "libraries");
    // A library is found by its short name in known folders; a path would lead elsewhere.
    for (const std::string& library : scene.libraries)
        if (library.empty() || library.find_first_not_of(
                                   "abcdefghijklmnopqrstuvwxyz"
                                   "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") != std::string::npos)
            fail("libraries",
                 "\"" + library + "\" is not a short library name (letters, digits, _ and -)");
    // A section that is left out keeps the Scene's defaults, and its reader's checks do not run.
    if (d.contains("camera")) scene.camera = camera(d["camera"]);
    if (d.contains("options")) scene.options = options(d["options"]);
    if (d.contains("textures")) {
        const json& t = d["textures"];
        if (!t.is_object()) fail("textures", "expected an object of named textures");
        check_list_length(t, "textures");
        // nlohmann::json keeps the keys of an object sorted, so textures are stored in order of
        // their names and not in the document's order.
        for (auto it = t.begin(); it != t.end(); ++it)
            scene.textures.push_back(texture(it.key(), it.value(), directory));
    }
    if (d.contains("shaders")) {
        const json& s = d["shaders"];
        if (!s.is_object()) fail("shaders", "expected an object of named shader instances");
        check_list_length(s, "shaders");
        // The keys of an object are unique, so each instance name occurs once here and
        // Scene::shader has at most one match to find.
        for (auto it = s.begin(); it != s.end(); ++it) {
            const std::string where = "shader instance \"" + it.key() + "\"";
            allow_only(it.value(), where, {"shader", "params"});
            ShaderInstanceSettings instance;
            instance.name = it.key();
            if (!it.value().contains("shader")) fail(where, "missing \"shader\"");
            instance.shader = text(it.value()["shader"], where + ".shader");
            if (it.value().contains("params")) {
                // The parameters stay raw JSON. Their being an object is all that is checked here,
                // not their names or types.
                instance.params = it.value()["params"];
                if (!instance.params.is_object()) fail(where + ".params", "expected an object");
            }
            scene.shaders.push_back(std::move(instance));
        }
    }
    if (d.contains("lights")) {
        if (!d["lights"].is_array()) fail("lights", "expected a list");
        check_list_length(d["lights"], "lights");
        // The index serves error messages alone, for an entry whose name is not yet known.
        int i = 0;
        for (const json& l : d["lights"])
            scene.lights.push_back(light(l, i++));
    }
    if (d.contains("objects")) {
        if (!d["objects"].is_array()) fail("objects", "expected a list");
        check_list_length(d["objects"], "objects");
        int i = 0;
        for (const json& o : d["objects"])
            scene.objects.push_back(object(o, i++));
    }
    if (d.contains("environment"))
        scene.environment = optional_name(d["environment"], "environment");
    // Both lists accept a single name as well as an array, and keep the order given.
    if (d.contains("lens")) scene.lens = names(d["lens"], "lens");
    if (d.contains("output")) scene.output = names(d["output"], "output");

    // Every name a scene uses must stand for something it defines.
    auto require_shader = [&](const std::string& instance, const std::string& where) {
        // Looks the name up in scene.shaders, so it may run only after the "shaders" section has
        // been read. An empty name means none was given and passes.
        if (!instance.empty() && !scene.shader(instance))
            fail(where, "no shader instance named \"" + instance + "\"");
    };
    for (const LightSettings& l : scene.lights)
        require_shader(l.shader, "light \"" + l.name + "\"");
    for (const ObjectSettings& o : scene.objects) {
        require_shader(o.material, "object \"" + o.name + "\" material");
        require_shader(o.volume, "object \"" + o.name + "\" volume");
        require_shader(o.displace, "object \"" + o.name + "\" displace");
    }
    require_shader(scene.environment, "environment");
    require_shader(scene.camera.volume, "camera volume");
    // One missing name is enough to refuse the scene, even when the rest of the list resolves.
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
        // Bounded nesting: copying and checking a document recurse once per level.
        const json::parser_callback_t bounded = [](int depth, json::parse_event_t, json&) {
            // The parser calls this as it goes, so a document nested too deeply is stopped while
            // being read and not after it has been built. A depth equal to the limit still passes.
            if (depth > deepest_nesting)
                throw SceneError("JSON error: arrays and objects nested deeper than " +
                                 std::to_string(deepest_nesting) + " levels");
            return true;
        };
        document = json::parse(text, bounded);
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
        throw SceneError("JSON error at line " + std::to_string(line) + ", column " +
                         std::to_string(column) + ": " + json_message(e));
    } catch (const json::exception& e) { // a number beyond what a double holds
        // This handler has to stay second: parse_error derives from json::exception and would be
        // caught here, losing its line and column.
        throw SceneError("JSON error: " + json_message(e));
    }
    // Outside the try, so faults in the scene's content are not labelled as JSON errors.
    return scene_from_json(document, name, directory);
}

Scene load_scene_file(const std::filesystem::path& path) {
    // Throws on every call, with the path in front of the message.
    auto refuse = [&](const std::string& what) { throw SceneError(path.string() + ": " + what); };
    std::error_code error;
    // This overload reports failure through `error` instead of throwing, and it follows symbolic
    // links, so a link to a regular file is accepted.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        refuse("cannot open the scene file (no such file)");
    if (status.type() == std::filesystem::file_type::directory)
        refuse("is a folder, not a scene file");
    if (status.type() == std::filesystem::file_type::character ||
        status.type() == std::filesystem::file_type::block)
        refuse("is a device, not a scene file");
    // Stops pipes and sockets before the open, which on a pipe could wait for a writer. If the
    // status could not be had, opening the file decides.
    if (!error && status.type() != std::filesystem::file_type::regular)
        refuse("is not a regular file");
    // Binary mode keeps the bytes as they are on disk, so positions in JSON errors match the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) refuse("cannot open the scene file");
    // Read in chunks up to the limit, not by the size the file claims, which may change meanwhile.
    std::string content;
    char chunk[1 << 16];
    // A short last chunk makes read fail although it delivered bytes, hence the test of gcount. A
    // file of 100000 bytes comes as 65536 and then 34464; the next read gives 0 and ends the loop.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        content.append(chunk, static_cast<size_t>(in.gcount()));
        // Tested after every chunk, so `content` never exceeds the limit by more than one chunk.
        if (static_cast<long long>(content.size()) > largest_scene_file)
            refuse("larger than " + std::to_string(largest_scene_file >> 20) +
                   " MiB, the most a scene file may be");
    }
    // Reaching the end of the file sets the eof and fail flags but not bad, so this catches just
    // real read errors.
    if (in.bad()) refuse("cannot read the scene file");
    try {
        // "scenes/room.json" gives the name "room" and the directory "scenes", from which relative
        // texture paths start.
        Scene scene = parse_scene(content, path.stem().string(), path.parent_path());
        scene.file = path;
        return scene;
    } catch (const SceneError& e) {
        // Adds the path, which parse_scene does not know. The refusals above are thrown outside
        // this try, so their path is not added twice.
        throw SceneError(path.string() + ": " + e.what());
    }
}

} // namespace stand_in
