// The newer host's services: repeatable threaded renders, clear errors on bad scenes, the
// database, memory, locks, frame buffers, transforms, directions, textures, triangle data.
#include <cmath>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <mutex>

#include "fixture.h"
#include "png_output.h"
#include "renderer.h"

using namespace stand_in;
using test_support::provided;
using test_support::scene;

namespace {

// The demo's kind of scene, small, through the test shader library.
const char* library_scene = R"({
  "generation": "newer", "libraries": ["stand_in_test"],
  "camera": {"position": [0, 1, 4], "look_at": [0, 0.5, 0], "resolution": [48, 36],
             "aspect": 1.3333333},
  "options": {"samples": 2, "seed": 11},
  "shaders": {
    "key": {"shader": "point_light"},
    "floor": {"shader": "diffuse_mirror", "params": {"reflectivity": 0.3, "lights": ["key light"]}},
    "ball": {"shader": "diffuse_mirror", "params": {"diffuse": [0.8, 0.2, 0.2, 1],
                                                    "lights": ["key light"]}},
    "sky": {"shader": "sky"}
  },
  "lights": [{"name": "key light", "shader": "key", "position": [2, 4, 3]}],
  "objects": [
    {"name": "floor object", "shape": "plane", "size": [8, 8], "material": "floor", "label": 1},
    {"name": "ball object", "shape": "sphere", "center": [0, 0.6, 0], "radius": 0.6,
     "material": "ball", "label": 2}
  ],
  "environment": "sky"
})";

// Renders one frame of the library scene and flattens it into six floats per pixel: red, green,
// blue, alpha, depth, label. At 48 x 36 that makes 1728 pixels and 10368 values. Rows follow each
// other, so two runs can be compared index by index.
std::vector<float> render_with_threads(int threads) {
    RunSettings settings;
    settings.threads = threads;
    Session session(settings);
    session.load(scene(library_scene));
    session.init();
    session.render(1);
    std::vector<float> values;
    // The buffers belong to the session, so they are copied into values while it is still alive
    // and before exit is called.
    auto& colors = session.buffers().color;
    for (int y = 0; y < colors.height(); ++y)
        for (int x = 0; x < colors.width(); ++x) {
            Color c{};
            colors.get(x, y, c);
            values.insert(values.end(), {c.r, c.g, c.b, c.a});
            float depth = 0;
            session.buffers().depth.get(x, y, depth);
            values.push_back(depth);
            unsigned label = 0;
            session.buffers().label.get(x, y, label);
            // A float holds the labels 1 and 2 of this scene exactly, so the conversion loses
            // nothing and the caller can turn them back into integers.
            values.push_back(static_cast<float>(label));
        }
    session.exit();
    return values;
}

} // namespace

TEST(NewerRender, RepeatsBitForBitWithOneAndWithEightThreads) {
    const std::vector<float> one = render_with_threads(1);
    const std::vector<float> eight = render_with_threads(8);
    // The lengths must agree first, since memcmp takes its byte count from one of the vectors and
    // would otherwise read past the end of a shorter one.
    ASSERT_EQ(one.size(), eight.size());
    // Comparing bytes is stricter than comparing floats: 0 and -0 count as different here, and
    // there is no tolerance for samples summed in another order.
    EXPECT_EQ(std::memcmp(one.data(), eight.data(), one.size() * sizeof(float)), 0);
    // Something was drawn: both labels occur.
    int labels[3] = {0, 0, 0};
    // The label is the sixth value of a pixel, hence the start at 5 and the step of 6: indices 5,
    // 11, 17 and so on. Without this check two equally empty pictures would pass.
    for (size_t i = 5; i < one.size(); i += 6)
        ++labels[static_cast<int>(one[i])];
    EXPECT_GT(labels[1], 0);
    EXPECT_GT(labels[2], 0);
}

// ---- bad scenes ----

struct BadScene {
    // Also becomes the name of the test case, after characters other than letters and digits are
    // replaced. Two rows must not end up with the same name.
    const char* what;
    // Owns its text, because many rows build the scene with the helpers below and do not use a
    // literal.
    std::string text;
    const char* message; // a part of the message
};

// A scene whose camera, options or objects hold the given JSON.
std::string with_camera(const std::string& fields) {
    return R"({"generation": "newer", "camera": {)" + fields + "}}";
}
std::string with_options(const std::string& fields) {
    return R"({"generation": "newer", "options": {)" + fields + "}}";
}
// The object is named "o", which lets the rows expect messages that begin with object "o".
std::string with_object(const std::string& fields) {
    return R"({"generation": "newer", "objects": [{"name": "o", )" + fields + "}]}";
}
// A shader instance of the test library (or Panelmark) with the given parameters.
std::string with_parameters(const std::string& library, const std::string& shader,
                            const std::string& params) {
    // The instance is named x and no object uses it, so the parameters have to be checked when the
    // scene is loaded, not when a shader first runs.
    return R"({"generation": "newer", "libraries": [")" + library +
           R"("], "shaders": {"x": {"shader": ")" + shader + R"(", "params": {)" + params + "}}}}";
}
// For depth 3 the value of zenith is [[[]]]. With 100000 levels a reader that recursed without
// limit could run out of stack, so the depth has to be bounded while reading.
std::string nested(int depth) {
    return R"({"generation": "newer", "shaders": {"x": {"shader": "sky", "params": {"zenith": )" +
           std::string(depth, '[') + std::string(depth, ']') + "}}}}";
}
// Joins copies with commas: repeated("0", 3) gives "0, 0, 0". The separator goes in front of every
// item but the first, because JSON allows no trailing comma.
std::string repeated(const std::string& item, int count) {
    std::string list;
    for (int i = 0; i < count; ++i)
        list += (i ? ", " : "") + item;
    return list;
}
// Gives the lights the names l0, l1, l2 and so on, so they differ and the length of the list is
// what is wrong. The table asks for 4097, one above the cap.
std::string many_lights(int count) {
    std::string lights;
    for (int i = 0; i < count; ++i)
        lights += std::string(i ? ", " : "") + R"({"name": "l)" + std::to_string(i) +
                  R"(", "shader": "key", "position": [0, 1, 0]})";
    return R"({"generation": "newer", "libraries": ["stand_in_test"],
               "shaders": {"key": {"shader": "point_light"}}, "lights": [)" +
           lights + "]}";
}

class BadScenes : public ::testing::TestWithParam<BadScene> {};

// Exists so that the row about a missing file has a shader with a file parameter. The test stops
// at loading, so the body does not run.
int reader_of_files(Color*, RenderState*, void*) {
    return 1;
}

// Calls load and neither init nor render: a scene with a mistake has to be refused before any
// shader could see it.
TEST_P(BadScenes, FailBeforeRenderingWithOneClearMessage) {
    const BadScene& bad = GetParam();
    try {
        Session session;
        // Provided for every row, although one row uses it, so that the table needs no special
        // case. The declaration travels as JSON beside the function.
        session.provide_shader("reader", provided(reader_of_files, R"({"parameters": [
            {"name": "file", "type": "file"}]})"));
        session.load(scene(bad.text));
        FAIL() << "loaded: " << bad.what;
    } catch (const SceneError& e) {
        // Looks for a part of the message, so a row can pin down the place and the reason without
        // fixing the whole wording.
        EXPECT_NE(std::string(e.what()).find(bad.message), std::string::npos) << e.what();
    }
}

// The wrapping numbers are picked so that cutting them to 32 bits would give a harmless value:
// 4294967328 is 2^32 + 32 and would become 32, while 4294967297 and -4294967295 would both become
// 1. A check after narrowing would let them pass. Other rows stand just past a limit, such as 1025
// and 4097. In the row on points beyond float, center and radius fit on their own, but 3e38 + 3e38
// exceeds the largest float, about 3.4e38.
INSTANTIATE_TEST_SUITE_P(
    Table, BadScenes,
    ::testing::Values(
        BadScene{"json", "{\"generation\": \"newer\",\n  \"camera\": {]}",
                 "JSON error at line 2, column"},
        BadScene{"generation", R"({"generation": "middle"})", "expected \"older\" or \"newer\""},
        BadScene{"unknown field", R"({"generation": "newer", "lamps": []})",
                 "unknown field \"lamps\""},
        BadScene{"library", R"({"generation": "newer", "libraries": ["no_such_library"]})",
                 "libno_such_library.so not found"},
        BadScene{"shader",
                 R"({"generation": "newer", "libraries": ["stand_in_test"],
                     "shaders": {"x": {"shader": "NoSuchShader"}}})",
                 "unknown shader \"NoSuchShader\""},
        BadScene{"parameter",
                 R"({"generation": "newer", "libraries": ["stand_in_test"],
                     "shaders": {"x": {"shader": "sky", "params": {"colour": [1, 1, 1, 1]}}}})",
                 "unknown parameter \"colour\""},
        BadScene{"wrong type",
                 R"({"generation": "newer", "libraries": ["stand_in_test"],
                     "shaders": {"x": {"shader": "point_light", "params": {"shadows": "yes"}}}})",
                 "parameter \"shadows\": expected true or false"},
        BadScene{"wrong colour",
                 R"({"generation": "newer", "libraries": ["stand_in_test"],
                     "shaders": {"x": {"shader": "sky", "params": {"zenith": [1, 1]}}}})",
                 "expected a colour"},
        BadScene{"unknown light",
                 R"({"generation": "newer", "libraries": ["stand_in_test"],
                     "shaders": {"x": {"shader": "diffuse_mirror",
                                       "params": {"lights": ["nowhere"]}}}})",
                 "no light named \"nowhere\""},
        BadScene{"missing instance",
                 R"({"generation": "newer", "objects": [{"name": "o", "shape": "sphere",
                                                         "material": "none"}]})",
                 "no shader instance named \"none\""},
        BadScene{"missing texture file",
                 R"({"generation": "newer", "textures": {"t": {"file": "/no/such.png"}}})",
                 "cannot read the image"},
        BadScene{"bad shape", R"({"generation": "newer", "objects": [{"shape": "cone"}]})",
                 "unknown shape \"cone\""},
        BadScene{"bad radius",
                 R"({"generation": "newer", "objects": [{"name": "s", "shape": "sphere",
                                                         "radius": -1}]})",
                 "radius must be positive"},
        BadScene{"texture space",
                 R"({"generation": "newer",
                     "shaders": {"paint": {"shader": "soft_material",
                                           "params": {"textures": [{"space": 0}, {"space": 2}]}}},
                     "objects": [{"name": "ball", "shape": "sphere", "material": "paint"}]})",
                 "shader instance \"paint\" parameter \"textures\"[1].space: object \"ball\" has "
                 "no texture space 2 (it has 0 to 1)"},
        BadScene{"texture spaces", R"({"generation": "newer",
                     "objects": [{"shape": "sphere", "texture_spaces": [{"from": "world"}]}]})",
                 "texture_spaces[0].from: expected \"uv\" or \"object\""},
        BadScene{"solid texture",
                 R"({"generation": "newer", "textures": {"t": {"solid": "marble"}}})",
                 "texture \"t\".solid: expected \"noise\" or \"ramp\""},
        BadScene{"missing file",
                 R"({"generation": "newer",
                     "shaders": {"fur": {"shader": "reader", "params": {"file": "/no/such/fur"}}}})",
                 "shader instance \"fur\" parameter \"file\": no file \"/no/such/fur\""},
        BadScene{"older scene", R"({"generation": "older"})", "this host module is the newer"},
        // Numbers beyond the float range, before they turn into infinity.
        BadScene{"aperture beyond float", with_camera(R"("aperture": 1e39)"),
                 "camera.aperture: must lie within the single-precision range"},
        BadScene{"focal length beyond float", with_camera(R"("focal_length": 1e300)"),
                 "camera.focal_length: must lie within the single-precision range"},
        BadScene{"beyond double", with_camera(R"("aspect": 1e400)"),
                 "JSON error: number overflow parsing '1e400'"},
        BadScene{"radius beyond float", with_object(R"("shape": "sphere", "radius": 1e39)"),
                 "object \"o\": radius: must lie within the single-precision range"},
        BadScene{"points beyond float",
                 with_object(R"("shape": "sphere", "center": [3e38, 0, 0], "radius": 3e38)"),
                 "its points lie beyond the single-precision range"},
        BadScene{"points beyond float once placed",
                 with_object(R"("shape": "sphere", "radius": 1e30, "transform": {"scale": 1e30})"),
                 "its points lie beyond the single-precision range once placed"},
        BadScene{"scalar parameter beyond float",
                 with_parameters("stand_in_test", "diffuse_mirror", R"("reflectivity": -1e39)"),
                 "parameter \"reflectivity\": must lie within the single-precision range"},
        BadScene{"colour beyond float",
                 with_parameters("stand_in_test", "sky", R"("zenith": [1, 1e39, 0, 1])"),
                 "parameter \"zenith\": must lie within the single-precision range"},
        // Integers that do not fit their field, checked before they are narrowed.
        BadScene{"resolution that wraps", with_camera(R"("resolution": [4294967328, 24])"),
                 "camera.resolution: must lie in 1..16384"},
        BadScene{"negative label that wraps",
                 with_object(R"("shape": "sphere", "label": -4294967295)"),
                 "label: must lie in 0..4294967295"},
        BadScene{"samples that wrap", with_options(R"("samples": 4294967297)"),
                 "options.samples: must lie in 1..1024"},
        BadScene{"seed that wraps", with_options(R"("seed": 4294967296)"),
                 "options.seed: must lie in 0..4294967295"},
        BadScene{"index that wraps",
                 with_object(R"("shape": "triangles", "points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
                                "indices": [0, 1, 4294967296])"),
                 "indices: must lie in 0..4294967295"},
        BadScene{"integer parameter that wraps",
                 with_parameters("panelmark", "MultiCircle", R"("count": -4294967295)"),
                 "parameter \"count\": must lie in -2147483648..1024"},
        BadScene{"boolean that wraps",
                 with_parameters("stand_in_test", "point_light", R"("shadows": 4294967297)"),
                 "parameter \"shadows\": expected true or false"},
        // Values that cannot be carried through the frame loop and the thread numbers.
        BadScene{"last frame number", with_camera(R"("frame": 2147483647)"),
                 "camera.frame: must lie in -1000000..1000000"},
        BadScene{"thread number offset that overflows",
                 with_options(R"("thread_number_offset": 2147483647)"),
                 "options.thread_number_offset: must lie in 0..1073741824"},
        BadScene{"negative thread number offset", with_options(R"("thread_number_offset": -1)"),
                 "options.thread_number_offset: must lie in 0..1073741824"},
        // Bounded nesting, size and counts.
        BadScene{"nested 100000 deep", nested(100000), "nested deeper than 64 levels"},
        BadScene{"frame above the pixel budget", with_camera(R"("resolution": [16384, 16384])"),
                 "16384 x 16384 is 268435456 pixels, above the budget of 67108864 (2^26)"},
        BadScene{"light samples above the cap",
                 R"({"generation": "newer", "libraries": ["stand_in_test"],
                     "shaders": {"key": {"shader": "point_light"}},
                     "lights": [{"name": "l", "shader": "key", "position": [0, 1, 0],
                                 "samples": 2147483647}]})",
                 "light \"l\".samples: must lie in 1..1024"},
        BadScene{"shape count above the cap",
                 with_parameters("panelmark", "MultiCircle", R"("count": 2147483647)"),
                 "parameter \"count\": must lie in -2147483648..1024"},
        BadScene{"stitch count above the cap",
                 with_parameters("panelmark", "KX_SportBalls", R"("stitch_count": 1025)"),
                 "parameter \"stitch_count\": must lie in -2147483648..1024"},
        BadScene{"light list above the cap", many_lights(4097),
                 "lights: a list of 4097 entries, above the cap of 4096"},
        BadScene{"light parameter list above the cap",
                 with_parameters("stand_in_test", "diffuse_mirror",
                                 R"("lights": [)" + repeated("0", 4097) + "]"),
                 "parameter \"lights\": a list of 4097 entries, above the cap of 4096"},
        BadScene{"library path", R"({"generation": "newer", "libraries": ["../../tmp/x"]})",
                 "\"../../tmp/x\" is not a short library name"},
        // A camera that sees nothing.
        BadScene{"camera at its look-at point",
                 with_camera(R"("position": [1, 2, 3], "look_at": [1, 2, 3])"),
                 "camera: position and look_at must differ"},
        BadScene{"zero scale",
                 with_object(R"("shape": "sphere", "transform": {"scale": [1, 0, 1]})"),
                 "object \"o\".scale: must not be zero"}),
    [](const auto& info) {
        // GoogleTest accepts letters, digits and underscores in the name of a parameterised case,
        // so "unknown field" becomes "unknown_field".
        std::string name = info.param.what;
        // The cast to unsigned char in the test below matters because isalnum is undefined for
        // negative values, which a plain char can have.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(NewerScene, AMissingSceneFileIsNamed) {
    try {
        // Throws before FAIL is reached; the message has to carry the path, so a user with several
        // scenes knows which one is meant.
        load_scene_file("/no/such/scene.json");
        FAIL();
    } catch (const SceneError& e) {
        EXPECT_NE(std::string(e.what()).find("/no/such/scene.json: cannot open"),
                  std::string::npos);
    }
}

TEST(NewerScene, APathThatIsNoSceneFileIsSaidToBeWhatItIs) {
    // One folder per process: the test programs of several builds may run at once.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("stand_in_paths_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path large = folder / "large.json";
    { std::ofstream{large}; }
    // 64 << 20 is 67108864 bytes, or 64 MiB, so the file is a single byte over the limit.
    // resize_file needs an existing file, which is why an empty one is created first.
    std::filesystem::resize_file(large, (64 << 20) + 1); // sparse: no disk is used
    // Reading /dev/zero would not come to an end, so the loader has to look at the kind of file
    // before it reads. The large file is refused for its size, although its content is no JSON
    // either.
    const std::pair<std::filesystem::path, const char*> cases[] = {
        {folder, "is a folder, not a scene file"},
        {"/dev/zero", "/dev/zero: is a device, not a scene file"},
        {large, "larger than 64 MiB, the most a scene file may be"},
    };
    for (const auto& [path, message] : cases) {
        try {
            load_scene_file(path);
            ADD_FAILURE() << path << " loaded";
        } catch (const SceneError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
    // Reached even when a case fails, because ADD_FAILURE and EXPECT_NE let the test go on.
    std::filesystem::remove_all(folder);
}

// ---- services used from inside a shader ----

namespace {

// Carries results out of the shader: probing_material fills it during the render, and the test
// checks it once the session has ended. Most checks sit in the test, so the shader mainly records.
struct Probe {
    // Limits the probing to one run, so later calls cannot overwrite the recorded answers. It is a
    // plain bool, which is enough because the scene renders with one thread.
    bool ran = false;
    int pins_before, pins_during, pins_after;
    long live_before, live_during, live_after;
    int double_lock, clear_unheld;
    int outside_get, outside_put, inside_get;
    Vector3 world_round_trip, object_point, same_in_out;
    Vector3 reflection, refraction;
    int total_reflection, zero_index;
    double phong_at_mirror, blinn_at_half;
    int texture_answer, failed_answer;
    Color texture_color, left_colour;
    Vector3 coordinate_during, coordinate_after;
    int triangle_answer, triangle_none;
    Vector3 p0, t1;
    int info_answer;
    Vector3 light_origin;
} probe;

// Set by the test after loading, when the scene's names have tags, and read by the shader during
// the render.
Tag probe_light = 0, probe_texture = 0;
FrameBuffer current_color_buffer = nullptr;

// Writes the coordinate it is called with into red and green, so the caller can tell from the
// colour what the texture saw. The scene also uses it as the shader of its lamp, which the probe
// asks for information and does not sample.
int coordinate_texture(Color* result, RenderState* state, void*) {
    probe.coordinate_during = state->texture_coord;
    *result = Color{state->texture_coord.x, state->texture_coord.y, 0, 1};
    return 1;
}

int probing_material(Color* result, RenderState* state, void*) {
    *result = Color{1, 1, 1, 1};
    // States with a parent belong to rays started by another shader call. They and any repeated
    // call return plain white without touching the recorded results.
    if (state->parent || probe.ran) return 1;
    // Set before the services are called, so that a call back into this material would return at
    // once.
    probe.ran = true;
    // Pins.
    probe.pins_before = 0;
    // Two accesses are paired with two unpins of the same tag. The test expects a pin count of 0
    // at the end, which one unpin too few would spoil.
    mi_db_access(probe_light);
    mi_db_access(probe_light);
    probe.pins_during = 2;
    mi_db_unpin(probe_light);
    mi_db_unpin(probe_light);
    // Memory.
    probe.live_before = live_allocations_count();
    // 64 bytes are 16 ints of 4 bytes, so block[15] is the last one and shows that zero-filling
    // reaches the end.
    int* block = static_cast<int*>(mi_mem_allocate(64));
    probe.live_during = live_allocations_count();
    EXPECT_EQ(block[15], 0); // zero-filled
    // Growing to 128 bytes gives 32 ints, and block[31] lies in the added half, which must be zero
    // as well. The result replaces block because the memory may have moved.
    block = static_cast<int*>(mi_mem_reallocate(block, 128));
    EXPECT_EQ(block[31], 0);
    mi_mem_release(block);
    // Must be back at the count taken before the allocation: growing a block leaves one live
    // allocation, and releasing it removes that one.
    probe.live_after = live_allocations_count();
    // Locks: a second lock by the holder is reported, not a hang.
    RendererLock lock = nullptr;
    atomic_init(&lock);
    atomic_lock(&lock);
    // The same thread still holds the lock here, so waiting for it would never end. The call has
    // to answer 0 and leave a message, which the test searches for.
    probe.double_lock = atomic_lock(&lock);
    atomic_clear(&lock);
    // The clear before this one released the lock, so there is nothing left to clear and the
    // answer is 0. It also shows that the refused second lock did not count as a further hold.
    probe.clear_unheld = atomic_clear(&lock);
    // Frame buffers check their bounds.
    Color c{0.5f, 0.5f, 0.5f, 1};
    probe.outside_get = mi_img_get_color(current_color_buffer, &c, -1, 0);
    // The picture is a single pixel, so row 1000 is far outside and so is column -1 above; the
    // position (0, 0) is the one that works.
    probe.outside_put = mi_img_put_color(current_color_buffer, &c, 0, 1000);
    probe.inside_get = mi_img_get_color(current_color_buffer, &c, 0, 0);
    // Transforms; the output may be the input.
    Vector3 p{0.25f, -0.5f, -2}, world;
    mi_point_to_world(state, &world, &p);
    // Going to world space and back must return the starting point, which checks the two
    // transforms against each other without knowing the matrix.
    mi_point_from_world(state, &probe.world_round_trip, &world);
    mi_point_to_object(state, &probe.object_point, &state->point);
    probe.same_in_out = p;
    // Input and output are the same vector here. A transform that wrote x before reading it for y
    // and z would give a wrong result.
    mi_point_to_world(state, &probe.same_in_out, &probe.same_in_out);
    // Directions.
    mi_reflection_dir(&probe.reflection, state);
    // The ray meets the card head-on, so it goes straight on whatever the two indices are, and the
    // expected direction keeps z = -1.
    mi_refraction_dir(&probe.refraction, state, 1.0, 1.5);
    // The next calls need another incoming direction, so the real one is kept and put back before
    // the highlights are computed.
    const Vector3 saved_direction = state->direction;
    state->direction = Vector3{0.8f, 0, -0.6f}; // steep inside glass: total reflection
    Vector3 ignored;
    // The sine of the incoming angle is 0.8; going from index 1.5 to 1.0 makes it 0.8 x 1.5 = 1.2,
    // which no angle has. The function answers 0 for that.
    probe.total_reflection = mi_refraction_dir(&ignored, state, 1.5, 1.0);
    probe.zero_index = mi_refraction_dir(&ignored, state, 0.0, 0.0);
    // The highlight functions below take the viewing direction from the state, so their expected
    // values hold only once it is restored.
    state->direction = saved_direction;
    Vector3 along_mirror = probe.reflection;
    // Along the mirror direction the cosine is 1, and 1 to any power stays 1, so the exponent 10
    // does not matter.
    probe.phong_at_mirror = mi_phong_specular(10, state, &along_mirror);
    // A unit vector tilted 45 degrees away from the normal, towards x. The half vector then lies
    // 22.5 degrees from the normal.
    Vector3 tilted = {std::sqrt(0.5f), 0, std::sqrt(0.5f)};
    probe.blinn_at_half = mi_blinn_specular(4, state, &tilted);
    // Textures: a shader texture sees the coordinate, which is put back afterwards.
    const Vector3 before = state->texture_coord;
    Vector3 coordinate{0.25f, 0.75f, 0};
    probe.texture_answer =
        mi_lookup_color_texture(&probe.texture_color, state, probe_texture, &coordinate);
    // Taken after the lookup, to show that the caller's coordinate was restored and that later
    // texture calls in a shader are not affected by this one.
    probe.coordinate_after = state->texture_coord;
    EXPECT_EQ(probe.coordinate_after.x, before.x);
    // A recognisable colour is put in first, so that the test can tell whether the failed lookup
    // below left it alone.
    probe.left_colour = Color{0.1f, 0.2f, 0.3f, 0.4f};
    // 9999 is not the tag of anything in this small scene, so the lookup must answer 0 without
    // changing the colour.
    probe.failed_answer = mi_lookup_color_texture(&probe.left_colour, state, 9999, &coordinate);
    // Triangle data.
    Vector3 *a, *b, *cc;
    probe.triangle_answer = mi_tri_vectors(state, 'p', 0, &a, &b, &cc);
    // The pointers are followed only when the call answered 1; otherwise they may not have been
    // set.
    if (probe.triangle_answer) probe.p0 = *a;
    Vector3 *ta, *tb, *tc;
    if (mi_tri_vectors(state, 't', 0, &ta, &tb, &tc)) probe.t1 = *tb;
    // A copy is changed, not the state itself, because the renderer goes on using the original
    // after this shader returns.
    RenderState bare = *state;
    bare.renderer_data = nullptr;
    // Without renderer data there is no triangle to ask about, so the answer has to be 0. The
    // pointers are not read after this.
    probe.triangle_none = mi_tri_vectors(&bare, 'p', 0, &a, &b, &cc);
    // Light information with a null out argument.
    probe.info_answer = mi_light_info(probe_light, &probe.light_origin, nullptr, nullptr);
    return 1;
}

} // namespace

TEST(NewerServices, WorkFromInsideAShader) {
    // Resets ran and zeroes the members that have no initialiser. Without it a repeated run of the
    // test in one process would skip the probing and check old results.
    probe = Probe{};
    print_messages(false);
    // The messages are kept outside the session, so old ones are dropped; otherwise an earlier
    // lock error could satisfy the search below.
    clear_messages();
    Session session;
    session.provide_shader("probe", provided(probing_material));
    session.provide_shader("coordinates", provided(coordinate_texture));
    session.provide_shader("dark", provided(coordinate_texture));
    // With one pixel the ray runs through the middle of the picture and meets the card at a right
    // angle. The corners lie at z = -2 and the translation adds -1, so the hit is at z = -3 in
    // world space.
    session.load(scene(R"({
      "generation": "newer", "camera": {"resolution": [1, 1]}, "options": {"threads": 1},
      "shaders": {"m": {"shader": "probe"}, "tx": {"shader": "coordinates"},
                  "lamp": {"shader": "dark"}},
      "lights": [{"name": "the lamp", "shader": "lamp", "position": [1, 2, 3]}],
      "objects": [{"name": "card", "shape": "quad", "material": "m",
                   "corners": [[-1, -1, -2], [1, -1, -2], [1, 1, -2], [-1, 1, -2]],
                   "transform": {"translate": [0, 0, -1]}}]
    })"));
    // Tags exist once the scene is loaded, and the shader needs them during the render, so they
    // and the buffer handle are fetched in between.
    probe_light = session.tag("the lamp");
    probe_texture = session.tag("tx");
    current_color_buffer = session.buffers().handle(BufferKind::color);
    session.init();
    session.render(1);
    session.exit();
    print_messages(true);
    // If the material was not reached, the remaining fields are just zeros, so there is no point
    // in checking them.
    ASSERT_TRUE(probe.ran);
    EXPECT_EQ(session.pin_count(probe_light), 0);
    EXPECT_EQ(probe.live_during, probe.live_before + 1);
    EXPECT_EQ(probe.live_after, probe.live_before);
    EXPECT_EQ(probe.double_lock, 0);
    EXPECT_EQ(probe.clear_unheld, 0);
    bool reported = false;
    // Searches the whole list, since other messages may come before or after the one about the
    // lock.
    for (const Message& m : messages())
        reported =
            reported || (m.kind == "error" && m.text.find("holds the lock") != std::string::npos);
    EXPECT_TRUE(reported);
    EXPECT_EQ(probe.outside_get, 0);
    EXPECT_EQ(probe.outside_put, 0);
    EXPECT_EQ(probe.inside_get, 1);
    EXPECT_NEAR(probe.world_round_trip.x, 0.25f, 1e-5f);
    EXPECT_NEAR(probe.world_round_trip.z, -2.0f, 1e-5f);
    // The camera sits at the world's origin looking down -z: world and camera agree here.
    EXPECT_NEAR(probe.same_in_out.y, -0.5f, 1e-5f);
    // The hit point (0, 0, -3) is (0, 0, -2) in the card's own space.
    EXPECT_NEAR(probe.object_point.z, -2.0f, 1e-5f);
    EXPECT_NEAR(probe.reflection.z, 1.0f, 1e-5f);  // straight back
    EXPECT_NEAR(probe.refraction.z, -1.0f, 1e-5f); // head-on: unbent
    EXPECT_EQ(probe.total_reflection, 0);
    EXPECT_EQ(probe.zero_index, 1); // an index of 0 counts as 1
    EXPECT_NEAR(probe.phong_at_mirror, 1.0, 1e-6);
    // Half vector of (0, 0, 1) and (0.707, 0, 0.707): cos 22.5 degrees, to the 4th.
    EXPECT_NEAR(probe.blinn_at_half, std::pow(std::cos(M_PI / 8), 4), 1e-5);
    EXPECT_EQ(probe.texture_answer, 1);
    EXPECT_FLOAT_EQ(probe.texture_color.r, 0.25f);
    // Recorded inside the texture shader, so it proves that the coordinate arrived there and not
    // merely that the colour came back.
    EXPECT_FLOAT_EQ(probe.coordinate_during.y, 0.75f);
    EXPECT_EQ(probe.failed_answer, 0);
    // Still the green set before the lookup with an unknown tag.
    EXPECT_FLOAT_EQ(probe.left_colour.g, 0.2f);
    EXPECT_EQ(probe.triangle_answer, 1);
    EXPECT_NEAR(probe.p0.z, -3.0f, 1e-5f); // positions in internal (camera) space
    EXPECT_FLOAT_EQ(probe.t1.x, 1.0f);     // the quad's second corner has u = 1
    EXPECT_EQ(probe.triangle_none, 0);
    EXPECT_EQ(probe.info_answer, 1);
    // The light stands at (1, 2, 3), and with the camera at the origin its height is 2 in camera
    // space too.
    EXPECT_NEAR(probe.light_origin.y, 2.0f, 1e-5f);
}

// ---- the recorder ----

TEST(NewerServices, ARecorderSeesTheCallsShadersMake) {
    // Declared before the recorder is set, because the recorder holds references to both the list
    // and the mutex.
    std::vector<std::string> names;
    std::mutex lock;
    set_recorder([&](const RecordedCall& call) {
        // The render here has one thread, but the guard keeps the list intact if calls come from
        // several.
        std::lock_guard<std::mutex> hold(lock);
        names.push_back(call.name);
    });
    RunSettings settings;
    settings.threads = 1;
    Session session(settings);
    session.load(scene(R"({
      "generation": "newer", "libraries": ["stand_in_test"], "camera": {"resolution": [2, 2]},
      "shaders": {"key": {"shader": "point_light"},
                  "m": {"shader": "diffuse_mirror", "params": {"lights": ["lamp"]}}},
      "lights": [{"name": "lamp", "shader": "key", "position": [0, 0, 1]}],
      "objects": [{"name": "card", "shape": "quad", "material": "m",
                   "corners": [[-1, -1, -2], [1, -1, -2], [1, 1, -2], [-1, 1, -2]]}]
    })"));
    session.init();
    session.render(1);
    session.exit();
    // Removes the recorder before names and lock go out of scope; a later call would otherwise
    // write through dangling references.
    set_recorder({});
    auto count = [&](const char* name) { return std::count(names.begin(), names.end(), name); };
    // The picture has 2 x 2 = 4 pixels. With two calls each that makes 8, and the trace and shadow
    // counts of 4 match one light sample per pixel.
    EXPECT_EQ(count("mi_sample_light"), 8); // two calls per pixel: one sample, then the end
    EXPECT_EQ(count("mi_trace_light"), 4);
    EXPECT_EQ(count("mi_trace_shadow"), 4);
}

// ---- image textures and the camera's volume ----

namespace {
// Filled by image_material while the single pixel is rendered and checked by the test afterwards,
// in the same way as the probe above.
struct TextureSeen {
    int answer, info;
    int width, height;
    Color texel_centre, between;
    Tag volume_on_eye_ray;
} texture_seen;
Tag image_tag = 0;

int image_material(Color* result, RenderState* state, void*) {
    // The material sees the volume of the ray that reached it, so this tells whether the camera's
    // volume was handed to the eye ray.
    texture_seen.volume_on_eye_ray = state->volume_tag;
    // Texel centres of a 2 x 2 picture lie at 0.25 and 0.75.
    Vector3 centre{0.25f, 0.75f, 0}, between{0.5f, 0.75f, 0};
    texture_seen.answer =
        mi_lookup_color_texture(&texture_seen.texel_centre, state, image_tag, &centre);
    // Samples at x = 0.5, midway between the centres 0.25 and 0.75, and at y = 0.75, the centre of
    // the upper row. Red and green therefore mix in equal parts and the lower row adds nothing.
    mi_lookup_color_texture(&texture_seen.between, state, image_tag, &between);
    void* parameters = nullptr;
    texture_seen.info =
        mi_texture_info(image_tag, &texture_seen.width, &texture_seen.height, &parameters);
    *result = texture_seen.texel_centre;
    return 1;
}
// Leaves the colour as it is and reports success, so the volume does not alter what the material
// returned.
int passing_volume(Color*, RenderState*, void*) {
    return 1;
}
} // namespace

TEST(NewerServices, ImageTexturesAreReadBilinearlyWithRowZeroAtTheBottom) {
    // A 2 x 2 picture: top row red, green; bottom row blue, white.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "stand_in_texture";
    std::filesystem::create_directories(folder);
    FrameBuffers picture;
    // The buffers get their size before pixels are put into them.
    picture.resize(2, 2);
    // Row 1 is the upper of the two rows. All four texels differ, so a flipped or mirrored picture
    // gives another colour at the sampled place.
    picture.color.put(0, 1, Color{1, 0, 0, 1});
    picture.color.put(1, 1, Color{0, 1, 0, 1});
    picture.color.put(0, 0, Color{0, 0, 1, 1});
    picture.color.put(1, 0, Color{1, 1, 1, 1});
    std::string error;
    // Stops here if the file cannot be written, as the scene below could not load its texture.
    ASSERT_TRUE(write_png(picture.color, folder / "four.png", error)) << error;

    texture_seen = TextureSeen{};
    Session session;
    session.provide_shader("image", provided(image_material));
    session.provide_shader("air", provided(passing_volume));
    // Passes the temporary folder to the parser, so that the relative name four.png is looked up
    // there.
    session.load(stand_in::parse_scene(R"({
      "generation": "newer", "camera": {"resolution": [1, 1], "volume": "air"},
      "options": {"threads": 1},
      "textures": {"four": {"file": "four.png"}},
      "shaders": {"m": {"shader": "image"}, "air": {"shader": "air"}},
      "objects": [{"name": "card", "shape": "quad", "material": "m",
                   "corners": [[-1, -1, -1], [1, -1, -1], [1, 1, -1], [-1, 1, -1]]}]
    })",
                                       "texture", folder));
    // The material looks up the texture by tag, so this has to be set after loading and before
    // rendering.
    image_tag = session.tag("four");
    session.init();
    session.render(1);
    session.exit();
    std::filesystem::remove_all(folder);
    EXPECT_EQ(texture_seen.answer, 1);
    EXPECT_FLOAT_EQ(texture_seen.texel_centre.r, 1); // the top left texel is red
    EXPECT_FLOAT_EQ(texture_seen.texel_centre.g, 0);
    // Red (1, 0, 0) and green (0, 1, 0) in equal parts give 0.5 in both channels; a nearest-texel
    // lookup would give 1 and 0.
    EXPECT_FLOAT_EQ(texture_seen.between.r, 0.5f); // halfway to green
    EXPECT_FLOAT_EQ(texture_seen.between.g, 0.5f);
    EXPECT_EQ(texture_seen.info, 1);
    EXPECT_EQ(texture_seen.width, 2);
    EXPECT_EQ(texture_seen.height, 2);
    EXPECT_EQ(texture_seen.volume_on_eye_ray, session.tag("air"));
    EXPECT_EQ(session.camera().camera_volume, session.tag("air"));
}

// No session is alive in this test, so the services have to answer sensibly from a state that was
// merely zeroed and given a direction and a normal.
TEST(NewerServices, WithoutASceneTracesFindNothing) {
    RenderState state{};
    state.direction = {0, 0, -1};
    state.normal = {0, 0, 1};
    Color c{1, 1, 1, 1};
    Vector3 up{0, 1, 0};
    EXPECT_EQ(mi_trace_reflection(&c, &state, &up), 0);
    // The colour was white before the call, so 0 shows that the trace cleared it and did not leave
    // the old value.
    EXPECT_EQ(c.r, 0);
    Vector3 direction;
    float cosine;
    int samples = 0;
    // Without lights the first call already answers 0, which ends a shader's sampling loop before
    // its body runs.
    EXPECT_EQ(mi_sample_light(&c, &direction, &cosine, &state, 1, &samples), 0);
    // Set anew, with values other than 0 and 1, so that the next check can show the colour passing
    // through unchanged.
    c = Color{0.5f, 0.5f, 0.5f, 1};
    EXPECT_EQ(mi_trace_shadow(&c, &state), 1); // nothing in the way
    EXPECT_EQ(c.r, 0.5f);
    Vector3 mirror;
    mi_reflection_dir(&mirror, &state); // needs no scene
    EXPECT_FLOAT_EQ(mirror.z, 1);
}

// The host's own base lens: mi_sample gives it its four samples of the disc, and the states it
// traces carry unit directions although it hands over unnormalised ones.
namespace {
// Appended to without a lock, which works because the scene asks for one thread.
std::vector<float> traced_direction_lengths;
int measuring_material(Color* result, RenderState* state, void*) {
    traced_direction_lengths.push_back(length(state->direction));
    *result = Color{1, 0.5f, 0.25f, 1};
    return 1;
}
} // namespace

TEST(NewerServices, TheBaseLensTracesFourUnitRays) {
    // Lengths from an earlier run in the same process would spoil the count of four.
    traced_direction_lengths.clear();
    Session session;
    session.provide_shader("measure", provided(measuring_material));
    // The card reaches 9 units to each side at z = -5, wide enough for the rays from all points of
    // the 0.5 aperture to land on it.
    session.load(scene(R"({
      "generation": "newer", "camera": {"resolution": [1, 1]}, "options": {"threads": 1},
      "shaders": {"m": {"shader": "measure"},
                  "lens": {"shader": "soft_dof",
                           "params": {"focus_z": -3, "aperture_radius": 0.5}}},
      "objects": [{"name": "card", "shape": "quad", "material": "m",
                   "corners": [[-9, -9, -5], [9, -9, -5], [9, 9, -5], [-9, 9, -5]]}],
      "lens": ["lens"]
    })"));
    session.init();
    session.render(1);
    session.exit();
    // One pixel and four lens samples give four calls of the material. A ray that missed the card
    // would make the list shorter.
    ASSERT_EQ(traced_direction_lengths.size(), 4u);
    for (float l : traced_direction_lengths)
        EXPECT_NEAR(l, 1, 1e-6);
    Color pixel{};
    ASSERT_TRUE(session.buffers().color.get(0, 0, pixel));
    // The four rays bring back the same colour, so their average equals it. A lens that summed
    // without dividing would give 4 here.
    EXPECT_NEAR(pixel.r, 1, 1e-6);
    EXPECT_NEAR(pixel.g, 0.5f, 1e-6);
    EXPECT_NEAR(pixel.b, 0.25f, 1e-6);
}
