// The lazy renderer binding of Panelmark, Stuffbox and Hairline.
#pragma once

#include "export.h"
#include "module.h"

// Names the module in which every forwarder looks its name up from now on; returns 0.
SHADER_EXPORT int DLL_SetModuleHandle(ModuleHandle module);

// The standalone renderer's module if loaded, else the preview renderer's, else empty.
ModuleHandle find_host_module();
