// render SCENE.json [-o DIR] [--threads N] [--frames A[-B]] [--library-path DIR]...
// Loads the host module of the scene's generation and renders the scene through it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "scene.h"
#include "scene_values.h"

namespace {

// Goes to standard output with status 0 when asked for, and to standard error with status 2 when
// no scene is named. Its limits repeat the checks in run, so change both together.
const char* usage =
    "usage: render SCENE.json [-o DIR] [--threads N] [--frames A[-B]] [--library-path DIR]\n"
    "\n"
    "Renders a scene file with the stand-in renderer and writes DIR/<scene>.<frame>.png.\n"
    "  -o DIR              where the pictures go, made with its parent folders when missing\n"
    "                      (default: the current folder)\n"
    "  --threads N         render threads, 1 to 256 (default: the scene's; 0 there means one\n"
    "                      per core)\n"
    "  --frames A[-B]      render frames A to B, or frame A alone (default: the camera's frame)\n"
    "  --library-path DIR  look for shader libraries (lib<name>.so) here first; repeatable\n"
    "  -h, --help          show this text\n"
    "Libraries are also found beside this command and in the build tree's lib folder.\n"
    "\n"
    "Exit status:\n"
    "  0  every frame rendered and written\n"
    "  1  a picture could not be written (the frames after it are not rendered), an output\n"
    "     shader failed (the other frames are still rendered), or the render stopped on a\n"
    "     failure such as running out of memory\n"
    "  2  a bad command line, a scene that cannot be loaded, or no host module found\n";

// Returns the exit status 2 so that callers can report and leave in one statement.
int complain(const std::string& what) {
    std::fprintf(stderr, "render: %s\n", what.c_str());
    return 2;
}

// Takes the text only as a whole: 12x fails because parsing stops at the x. The range is checked
// on the long, before it is narrowed to int, and value is left alone on failure.
bool whole_number(const std::string& text, int& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < -stand_in::frame_limit || v > stand_in::frame_limit) return false;
    value = static_cast<int>(v);
    return true;
}

// The link names the running program itself, so the folder does not depend on the current folder
// or on how the command was found. If it cannot be read, the current folder is used.
std::filesystem::path own_folder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path(".") : self.parent_path();
}

int run(int argc, char** argv) {
    std::string scene_file, output = ".";
    // These defaults mean not given: -1 threads leaves the scene's number, and first above last is
    // an empty range, which the check on --frames keeps a user from entering.
    int threads = -1, first = 1, last = 0;
    std::vector<std::string> library_folders;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Moves i past the value it returns, so the loop does not read it again as an argument. A
        // value may begin with a dash, which negative frames need; null means the line ended.
        auto value = [&](const char* option) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)option;
            return argv[++i];
        };
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (argument == "-o") {
            const char* v = value("-o");
            if (!v) return complain("-o needs a folder");
            output = v;
        } else if (argument == "--threads") {
            const char* v = value("--threads");
            // The null test must come first, since making a std::string from null is undefined.
            // The limits are tested last, once threads holds the parsed number.
            if (!v || !whole_number(v, threads) || threads < 1 || threads > 256)
                return complain("--threads needs a number from 1 to 256");
        } else if (argument == "--frames") {
            const char* v = value("--frames");
            // A missing value becomes empty text, which whole_number rejects, so it gets the same
            // message as a bad range.
            const std::string range = v ? v : "";
            // A single frame A stands for A-A; the first '-' may be A's sign.
            const size_t dash = range.find('-', 1);
            const bool single = dash == std::string::npos;
            if (!whole_number(range.substr(0, dash), first) ||
                !whole_number(single ? range : range.substr(dash + 1), last) || first > last)
                return complain("--frames needs a range A-B with A <= B or a single frame A");
        } else if (argument == "--library-path") {
            const char* v = value("--library-path");
            if (!v) return complain("--library-path needs a folder");
            library_folders.push_back(v);
        } else if (!argument.empty() && argument[0] == '-') {
            return complain("unknown option " + argument + " (see render --help)");
        } else if (scene_file.empty()) {
            scene_file = argument;
        } else {
            return complain("one scene file at a time");
        }
    }
    if (scene_file.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }

    stand_in::Generation generation;
    try {
        // Loaded here only for its generation, which picks the module; the module is handed the
        // file's path, not this scene. A bad scene is thus reported before any module is opened.
        generation = stand_in::load_scene_file(scene_file).generation;
    } catch (const stand_in::SceneError& e) {
        return complain(e.what());
    }

    const std::filesystem::path here = own_folder();
    // Added after the folders from the command line, which therefore come first in the list.
    library_folders.push_back(here.string());
    library_folders.push_back((here / ".." / "lib").string());
    const char* module =
        generation == stand_in::Generation::newer ? "libray.so" : "libray_older.so";
    std::filesystem::path host;
    // The first existing candidate wins, so a module in the host folder goes before one beside the
    // command or in lib.
    for (const auto& candidate :
         {here / "host" / module, here / module, here / ".." / "lib" / module})
        if (std::filesystem::exists(candidate)) {
            host = candidate;
            break;
        }
    if (host.empty()) return complain(std::string("cannot find the host module ") + module);
    // RTLD_NOW makes an unresolved symbol fail here with a message instead of in the middle of a
    // render. RTLD_LOCAL keeps the module's symbols from serving libraries loaded later.
    void* handle = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return complain(dlerror());
    using Render = int (*)(const char*, const char*, int, int, int, const char* const*, int);
    // Nothing checks this cast, so Render must match the declaration of stand_in_render_file
    // parameter for parameter. The plain name can be looked up because the function is extern "C".
    auto render = reinterpret_cast<Render>(dlsym(handle, "stand_in_render_file"));
    if (!render) return complain(host.string() + " is not a stand-in host module");
    // These pointers refer to the strings in library_folders, which must not change until render
    // returns.
    std::vector<const char*> folders;
    for (const std::string& f : library_folders)
        folders.push_back(f.c_str());
    return render(scene_file.c_str(), output.c_str(), threads, first, last, folders.data(),
                  static_cast<int>(folders.size()));
}

} // namespace

int main(int argc, char** argv) {
    try {
        // Exceptions end here as a message and a status. bad_alloc is caught first because it is a
        // std::exception too, and the handler below would take it.
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return complain("not enough memory");
    } catch (const std::exception& e) {
        return complain(e.what());
    } catch (...) {
        return complain("stopped by an unexpected failure");
    }
}
