// What the host system offers for finding modules and functions, in the form the binding layers
// expect: a loaded module's handle by name, a function's address in it, the last error code.
#pragma once

#include <cerrno>
#include <string>

typedef void* ModuleHandle;

// The shared-object file name that stands for a renderer module name here:
// "RAY.EXE" -> "libray.so", "MI_PREVIEW.DLL" -> "libmi_preview.so".
std::string module_file_name(const char* module_name);

// The handle of the module of that name if it is loaded already; never loads one. Empty otherwise.
ModuleHandle loaded_module(const char* module_name);

// The address of a function in a module; an empty handle finds nothing.
void* function_address(ModuleHandle module, const char* name);

// The error code of the calling thread's last failed look-up (0: none yet).
int last_error_code();

// Error codes of the look-ups, in this system's errno numbering.
enum : int {
    MODULE_ERROR_NO_MODULE = EBADF,  // the handle is empty
    MODULE_ERROR_NOT_FOUND = ENOENT, // the module has no such name, or is not loaded
};
