// Library code that calls a renderer name, as Skinworks' shaders do. Linked with the forwarders
// into a library built exactly like libskinworks.so, and once without its link options.
#include "export.h"
#include "renderer.h"

SHADER_EXPORT float own_call_of_mi_random() {
    return mi_random();
}
