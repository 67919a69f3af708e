// The frame loop: each frame rendered over tiles on the render threads, the output shaders run,
// the picture written.
#include <cstdio>

#include "host.h"
#include "messages.h"
#include "pixel_samples.h"
#include "png_output.h"
#include "recording.h"
#include "tiles.h"

namespace stand_in {

namespace {

// Each sample starts from a copy of the tile's top-level state (shaders may write into the state
// they are given), turned to the sample's raster position.
void render_pixel(Host& host, const RenderState& tile_state, int x, int y) {
    const OptionSettings& o = host.scene.options;
    Random random(pixel_seed(o.seed, host.camera.frame_number, x, y));
    RandomScope scope(random);
    Color sum{0, 0, 0, 0};
    unsigned symmetry = 0;
    for (int sample = 0; sample < o.samples; ++sample) {
        // Drawn after the centre sample, which so sees the same random numbers at any count.
        if (sample == 1) symmetry = static_cast<unsigned>(random.next_bits() >> 61);
        const SampleOffset offset = pixel_sample(sample, symmetry);
        const float rx = static_cast<float>(x + 0.5 + offset.x);
        const float ry = static_cast<float>(y + 0.5 + offset.y);
        RenderState state = tile_state;
        HitData data;
        aim_eye_ray(&state, data, rx, ry);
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
            const Tag instance = data.centre ? data.centre->instance : state.instance_tag;
            const Vector3 point = data.centre ? data.centre->point : state.point;
            const Vector3 normal = data.centre ? data.centre->normal : state.normal;
            const bool hit = instance != 0;
            host.buffers.depth.put(x, y, hit ? -point.z : 0.0f);
            host.buffers.normal.put(x, y, hit ? normal : Vector3{0, 0, 0});
            const Object* object = hit ? host.object(instance) : nullptr;
            host.buffers.label.put(x, y, object ? object->label : 0u);
        }
    }
    const float n = static_cast<float>(o.samples);
    host.buffers.color.put(x, y, Color{sum.r / n, sum.g / n, sum.b / n, sum.a / n});
}

} // namespace

void Session::render(int frame) {
    Host& host = *current_host();
    host.camera.frame_number = frame;
    host.buffers.resize(host.camera.x_resolution, host.camera.y_resolution,
                        host.render_threads.get());
    if (host.scene.options.photons) photon_pass(host);
    std::function<void(int, int)> progress;
    const std::string what = host.scene.name + ", frame " + std::to_string(frame);
    if (host.settings.progress)
        progress = [&what](int done, int total) { report_progress(what, done, total); };
    run_tiles(
        host.camera.x_resolution, host.camera.y_resolution, 16, *host.render_threads,
        [&host](const Tile& tile, int thread) {
            set_current_thread_index(thread);
            RenderState tile_state;
            HitData unused;
            top_level_state(&tile_state, unused, 0, 0, thread);
            for (int y = tile.y0; y < tile.y1; ++y)
                for (int x = tile.x0; x < tile.x1; ++x)
                    render_pixel(host, tile_state, x, y);
            set_current_thread_index(0);
        },
        progress);
}

std::vector<std::string> Session::run_output_shaders() {
    Host& host = *current_host();
    set_current_thread_index(0);
    std::vector<std::string> failed;
    for (ShaderInstance* s : host.output) {
        OutputState state{};
        state.x_resolution = host.camera.x_resolution;
        state.y_resolution = host.camera.y_resolution;
        state.color_buffer = host.buffers.handle(BufferKind::color);
        state.depth_buffer = host.buffers.handle(BufferKind::depth);
        state.label_buffer = host.buffers.handle(BufferKind::label);
        state.camera = &host.camera;
        record_call("output shader", nullptr, s->name);
        const auto output = reinterpret_cast<OutputFunction>(reinterpret_cast<void*>(s->function));
        if (!output(&state, s->parameters())) failed.push_back(s->name);
    }
    return failed;
}

int Session::run(const Scene& scene, std::optional<std::pair<int, int>> frames) {
    load(scene);
    const int first = frames ? frames->first : scene.camera.frame;
    const int last = frames ? frames->second : scene.camera.frame;
    int status = 0;
    bool picture_failed = false; // stops the frames: the next pictures would fail the same way
    std::error_code ignored;     // a folder that cannot be made shows when the picture is written
    std::filesystem::create_directories(current_host()->settings.output_folder, ignored);
    // The whole lifecycle per frame: a shader that reads a file or draws an offset per frame at
    // init sees that frame. Counted wide, so that a range ending at the largest int ends.
    for (long long wide = first; wide <= last && !picture_failed; ++wide) {
        const int frame = static_cast<int>(wide);
        init(frame);
        render(frame);
        // The frames go on: an output shader's failure is its file's, not the render's.
        for (const std::string& name : run_output_shaders()) {
            std::fprintf(stderr, "render: output shader \"%s\" failed on frame %d\n", name.c_str(),
                         frame);
            status = 1;
        }
        const std::filesystem::path file = current_host()->settings.output_folder /
                                           (scene.name + "." + std::to_string(frame) + ".png");
        std::string error;
        if (!write_png(current_host()->buffers.color, file, error,
                       *current_host()->render_threads)) {
            std::fprintf(stderr, "render: %s\n", error.c_str());
            status = 1;
            picture_failed = true;
        }
        exit();
    }
    return status;
}

} // namespace stand_in
