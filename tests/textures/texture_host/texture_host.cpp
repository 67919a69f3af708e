// A host module for the texture tests: the newer placement build (mi_remap_parameter and the
// colour shaders), a stand-in texture look-up, and an mi_info that keeps every text it is given.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "renderer.h"
#include "texture_host.h"

namespace {
std::mutex record_lock;
std::vector<std::string> messages;
} // namespace

void mi_info(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char text[2048];
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(record_lock);
    messages.push_back(text);
}

// No textures here: every look-up finds nothing.
int mi_lookup_color_texture(Color*, RenderState*, Tag, Vector3*) {
    return 0;
}

TEXTURE_HOST_EXPORT int texture_host_message_count() {
    std::lock_guard<std::mutex> hold(record_lock);
    return int(messages.size());
}

TEXTURE_HOST_EXPORT const char* texture_host_message(int index) {
    std::lock_guard<std::mutex> hold(record_lock);
    return index >= 0 && index < int(messages.size()) ? messages[index].c_str() : nullptr;
}

TEXTURE_HOST_EXPORT void texture_host_forget() {
    std::lock_guard<std::mutex> hold(record_lock);
    messages.clear();
}
