// The render command's way into the host module: a scene file rendered, one message and an exit
// status on failure.
#include <cstdio>

#include "stand_in.h"

// Loads a scene file, gathers the run settings from plain C arguments and lets a Session render
// the frames, whose status becomes the return value. Standard exceptions are turned into a message
// and a status here: 2 for a SceneError, 1 for another one.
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
        // A first frame after the last, such as 1 and 0, leaves the range empty, and Session::run
        // takes the scene camera's own frame.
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
