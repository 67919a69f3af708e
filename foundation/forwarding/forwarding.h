// Skinworks' exported renderer forwarders (older interface). The forwarders themselves are
// declared, under the renderer's names, by "renderer.h".
#pragma once

#include "export.h"
#include "module.h"

// Names the module in which every forwarder looks its name up from now on; returns 0.
SHADER_EXPORT int miSetModuleHandle(ModuleHandle module);
