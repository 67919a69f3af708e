// Library loading: the scene's libraries found and opened, declarations read, and each shader
// instance's functions resolved.
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

#include "loading.h"

namespace stand_in {

// Turns the scene's library names into open modules, and shader names into callable functions with
// their declarations. load_libraries must run first: it searches the folders, compares generations
// and opens each library, filling host.libraries and found_in in scene order. resolve_shader
// relies on that order, using one index for the handle, the folder and the scene's name. Parsed
// declarations are kept in host.declarations and shared by later look-ups. A problem with the
// scene itself leaves through fail as a SceneError, which ends the load at that point.
[[noreturn]] void fail(const std::string& what) {
    throw SceneError(what);
}

std::filesystem::path own_file() {
    // dladdr names the module that contains a given address, so the address of a function of the
    // host leads to the host's own file. The zeroed info leaves dli_fname null when the look-up
    // fails, which gives an empty path.
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&current_host), &info);
    return info.dli_fname ? std::filesystem::path(info.dli_fname) : std::filesystem::path();
}

namespace {

void* symbol(void* module, const std::string& name) {
    // The null test matters: on Linux a null handle equals RTLD_DEFAULT, and dlsym would then
    // search the whole process instead of one module.
    return module ? dlsym(module, name.c_str()) : nullptr;
}

std::vector<std::filesystem::path> library_folders(const Host& host) {
    // The configured folders go in first, and load_libraries takes the first match, so they win
    // over the folders around the host's own file.
    std::vector<std::filesystem::path> folders = host.settings.library_folders;
    const std::filesystem::path own = own_file().parent_path();
    if (!own.empty()) {
        folders.push_back(own);
        folders.push_back(own / ".." / "lib");
        folders.push_back(own / ".." / ".." / "lib");
    }
    return folders;
}

// The declarations file of a library: beside it, else in the project's declarations folder.
std::filesystem::path declarations_file(const std::string& library,
                                        const std::filesystem::path& library_folder) {
    const std::string file = library + ".json";
    std::vector<std::filesystem::path> candidates;
    if (!library_folder.empty()) candidates.push_back(library_folder / file);
    candidates.push_back(project_declarations_folder() / file);
    for (const auto& candidate : candidates)
        if (std::filesystem::exists(candidate)) return candidate;
    fail("no declarations for library \"" + library + "\" (looked for " + file + " in " +
         (library_folder.empty() ? "" : library_folder.string() + " and ") +
         project_declarations_folder().string() + ")");
}

const Declarations& declarations_for(Host& host, const std::string& library,
                                     const std::filesystem::path& library_folder) {
    auto known = host.declarations.find(library);
    // The library name alone is the key, so library_folder counts only on the first request for a
    // library.
    if (known != host.declarations.end()) return *known->second;
    // Loaded before the map is touched: if loading throws, no null entry stays behind for the
    // look-up above to dereference.
    auto loaded = std::make_unique<Declarations>(
        Declarations::load(declarations_file(library, library_folder), host_generation,
                           {project_declarations_folder()}));
    return *(host.declarations[library] = std::move(loaded));
}

} // namespace

void load_libraries(Host& host, std::vector<std::filesystem::path>& found_in) {
    const auto folders = library_folders(host);
    for (const std::string& name : host.scene.libraries) {
        const std::string file = "lib" + name + ".so";
        std::filesystem::path path;
        // The first folder holding the file wins. A library named "wood" is looked for as
        // "libwood.so" in each folder in turn.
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
        // A library made for the other renderer release has other records and other names for
        // the same functions: refused before it is opened.
        const std::filesystem::path declarations = declarations_file(name, path.parent_path());
        const Generation generation = Declarations::file_generation(declarations);
        if (generation != host.scene.generation)
            fail("library \"" + name + "\" is of the " + generation_name(generation) +
                 " generation (" + declarations.string() + "), and the scene of the " +
                 generation_name(host.scene.generation));
        // RTLD_NOW makes a library with unresolved functions fail here rather than at a call
        // during rendering. RTLD_LOCAL keeps its symbols from later libraries, so two libraries
        // may export the same name.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // dlerror clears its message when read, so the text is kept in a string for both the
            // tests and the throw below. It offers no error code, hence the search in the text.
            const std::string error = "library \"" + name + "\": " + dlerror();
            // Out of memory (its segments could not be mapped) is the machine's failure, not the
            // scene's.
            if (error.find(std::strerror(ENOMEM)) != std::string::npos ||
                error.find("failed to map segment") != std::string::npos)
                throw std::runtime_error(error);
            fail(error);
        }
        // Both lists grow together, and a library that fails ends the loop by throwing, so entry i
        // belongs to host.scene.libraries[i] provided both lists were empty at the start.
        host.libraries.push_back(handle);
        found_in.push_back(path.parent_path());
        // Hand the library the module's handle.
        using SetHandle = int (*)(void*);
        // Either function may be absent. A library that exports both gets the handle twice, and
        // the returned value is ignored.
        for (const char* setter : {"DLL_SetModuleHandle", "miSetModuleHandle"})
            if (auto set = reinterpret_cast<SetHandle>(dlsym(handle, setter))) set(host.own_module);
    }
}

void resolve_shader(Host& host, ShaderInstance& s,
                    const std::vector<std::filesystem::path>& library_places) {
    const std::string where = "shader instance \"" + s.name + "\"";
    // Provided shaders are tried before the libraries, so one of them hides a library shader of
    // the same name.
    for (auto& [name, provided] : host.provided)
        if (name == s.shader) {
            s.function = reinterpret_cast<ShaderFunction>(provided.function);
            s.init = reinterpret_cast<InitFunction>(provided.init);
            s.exit = reinterpret_cast<ExitFunction>(provided.exit);
            s.library = "(test program)";
            // Parsed once: every instance of the shader points into the same declarations.
            auto& own = host.declarations["(provided) " + name];
            if (!own) {
                nlohmann::json declaration = nlohmann::json::parse(provided.declaration);
                // A test program's shader fills whichever slot its test puts it in.
                if (!declaration.contains("kinds")) declaration["kinds"] = shader_kinds;
                // The single declaration is wrapped in the layout of a whole declarations file,
                // {"shaders": {name: declaration}}, for the parser.
                own = std::make_unique<Declarations>(Declarations::parse(
                    {{"shaders", {{name, declaration}}}}, "declaration of " + name, host_generation,
                    project_structs()));
            }
            s.declaration = own->shader(name);
            return;
        }
    // The first library in scene order that exports the name settles the search. If its
    // declaration is missing the load fails, even if a later library has the shader too.
    for (size_t i = 0; i < host.libraries.size(); ++i) {
        void* function = symbol(host.libraries[i], s.shader);
        if (!function) continue;
        s.function = reinterpret_cast<ShaderFunction>(function);
        // Init and exit functions are optional: for "wood", "wood_init" and "wood_exit" are looked
        // up, and an absent one is left null.
        s.init = reinterpret_cast<InitFunction>(symbol(host.libraries[i], s.shader + "_init"));
        s.exit = reinterpret_cast<ExitFunction>(symbol(host.libraries[i], s.shader + "_exit"));
        s.library = host.scene.libraries[i];
        s.declaration = declarations_for(host, s.library, library_places[i]).shader(s.shader);
        if (!s.declaration)
            fail(where + ": shader \"" + s.shader + "\" has no declaration in " + s.library +
                 ".json");
        return;
    }
    // The base shaders come last, so a scene library can replace one by exporting its name.
    if (host_generation == Generation::newer) {
        if (void* function = symbol(host.own_module, s.shader)) {
            s.function = reinterpret_cast<ShaderFunction>(function);
            s.init = reinterpret_cast<InitFunction>(symbol(host.own_module, s.shader + "_init"));
            s.exit = reinterpret_cast<ExitFunction>(symbol(host.own_module, s.shader + "_exit"));
            s.library = "base_newer";
            // With an empty folder, only the project's declarations folder is searched.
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

} // namespace stand_in
