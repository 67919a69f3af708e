// A host module for the texture tests: the newer placement build (mi_remap_parameter and the
// colour shaders), a texture look-up that tells which texture was read where, fixed object and
// world spaces, and an mi_info that keeps every text it is given.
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

// Tag 0 finds nothing; any other texture gives (tag, x, y, z) of the coordinate it was read at.
int mi_lookup_color_texture(Color* color, RenderState*, Tag tag, Vector3* coordinate) {
    if (tag == 0) return 0;
    *color = Color{float(tag), coordinate->x, coordinate->y, coordinate->z};
    return 1;
}

// Object space is centred on texture_host_object_centre, world space lies one unit along -x.
void mi_point_to_object(RenderState*, Vector3* out, Vector3* in) {
    const Vector3 p = *in;
    *out = Vector3{p.x - texture_host_object_centre.x, p.y - texture_host_object_centre.y,
                   p.z - texture_host_object_centre.z};
}

void mi_point_to_world(RenderState*, Vector3* out, Vector3* in) {
    const Vector3 p = *in;
    *out = Vector3{p.x + 1, p.y, p.z};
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
