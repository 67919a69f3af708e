// What the stand-in does not offer, refused honestly: previews, nested renders, image files.
#include "messages.h"
#include "renderer.h"

#if SHADER_INTERFACE_NEWER

using namespace stand_in;

// Answers preview, nested render and image file calls with fixed values, 0 or null, whatever the
// arguments, and keeps no state.
int mi_start_preview(void*) {
    return 0;
}
int mi_preview_render_abort() {
    return 0;
}
int mi_register_preview_function(int, void*) {
    return 0;
}
// The one call here that leaves a message, and it answers 1 where the other integer services
// answer 0.
int mi_ray_main(int, char**) {
    report("error", "mi_ray_main: the stand-in renderer runs no nested renders");
    return 1;
}
void* img_alloc_image(void*) {
    return nullptr;
}
void* img_create(const char*, int, int, int, int, int, int, int, int, int) {
    return nullptr;
}
void* img_open(const char*, const char*, int) {
    return nullptr;
}
int img_close(void*) {
    return 0;
}
int img_read(void*, void*) {
    return 0;
}
int img_write(void*, void*) {
    return 0;
}

#endif
