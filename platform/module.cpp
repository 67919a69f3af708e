/*
 * Looks up shared objects already in the process, and functions in them, through dlopen and dlsym,
 * noting each failure in a per-thread code that a later success does not clear.
 */
#include "module.h"

#include <cctype>
#include <dlfcn.h>

namespace {
thread_local int last_error = 0;
}

// Only the last dot and what follows it are cut, so "A.B.DLL" gives "liba.b.so"; a name without a
// dot is kept whole.
std::string module_file_name(const char* module_name) {
    std::string stem(module_name);
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos) stem.resize(dot);
    for (char& c : stem)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "lib" + stem + ".so";
}

ModuleHandle loaded_module(const char* module_name) {
    const std::string file = module_file_name(module_name);
    void* handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) {
        last_error = MODULE_ERROR_NOT_FOUND;
        return nullptr;
    }
    // Like a module look-up by name, this takes no reference: the module stays as loaded as it was.
    dlclose(handle);
    return handle;
}

void* function_address(ModuleHandle module, const char* name) {
    if (module == nullptr) {
        last_error = MODULE_ERROR_NO_MODULE;
        return nullptr;
    }
    void* address = dlsym(module, name);
    if (address == nullptr) last_error = MODULE_ERROR_NOT_FOUND;
    return address;
}

int last_error_code() {
    return last_error;
}
