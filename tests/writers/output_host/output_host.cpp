// A host module standing for the renderer before the output shaders: three frame buffers (colour,
// depth, label; row 0 at the bottom) and the message functions, recording what it is told.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "output_host.h"
#include "renderer.h"

namespace {
// The three pixel vectors hold frame_width * frame_height entries each, which is what makes an
// index from pixel_index valid. Until host_set_frame is called the frame is 0 by 0 and every pixel
// is outside it.
int frame_width = 0, frame_height = 0;
std::vector<Color> colors;
std::vector<float> depths;
std::vector<unsigned> labels;
bool reads_fail = false;
std::vector<std::string> messages; // "kind: text"
// Only the addresses matter: each element's address is the handle of the buffer with that index,
// and the values are never read.
int handles[3];

void record(const char* kind, const char* format, va_list args) {
    char text[4096];
    // Text beyond 4095 characters is cut off, and the result stays null-terminated.
    std::vsnprintf(text, sizeof text, format, args);
    messages.push_back(std::string(kind) + ": " + text);
}

// The pixel's index, or -1 for a wrong buffer or a place outside the frame.
long pixel_index(FrameBuffer buffer, int which, int x, int y) {
    if (buffer != &handles[which] || x < 0 || y < 0 || x >= frame_width || y >= frame_height)
        return -1;
    // Rows are stored one after another from the bottom: in a frame 4 wide, x = 1, y = 2 gives 2 *
    // 4 + 1 = 9.
    return long(y) * frame_width + x;
}
} // namespace

// The function's own name becomes the kind, so mi_info("%d", 3) is stored as "mi_info: 3".
#define RECORDING_MESSAGE(name)                                                                    \
    void name(const char* format, ...) {                                                           \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        record(#name, format, args);                                                               \
        va_end(args);                                                                              \
    }
RECORDING_MESSAGE(mi_info)
RECORDING_MESSAGE(mi_warning)
RECORDING_MESSAGE(mi_error)

int mi_img_get_color(FrameBuffer buffer, Color* color, int x, int y) {
    const long i = pixel_index(buffer, host_color_buffer, x, y);
    // A failed read still writes the output, so a shader that ignores the return value yields a
    // recognisable colour instead of leftover data.
    if (reads_fail || i < 0) {
        *color = Color{0.7f, 0.7f, 0.7f, 0.7f}; // what a failed read must not be taken for
        return 0;
    }
    *color = colors[size_t(i)];
    return 1;
}

int mi_img_put_color(FrameBuffer buffer, Color* color, int x, int y) {
    const long i = pixel_index(buffer, host_color_buffer, x, y);
    // reads_fail is not consulted, so writes go on working while reads fail; a write outside the
    // frame changes nothing and returns 0.
    if (i < 0) return 0;
    colors[size_t(i)] = *color;
    return 1;
}

int mi_img_get_depth(FrameBuffer buffer, float* depth, int x, int y) {
    const long i = pixel_index(buffer, host_depth_buffer, x, y);
    // The handle must be the depth one: passing the colour buffer's handle fails just as a bad
    // coordinate does.
    if (reads_fail || i < 0) {
        *depth = 0.7f;
        return 0;
    }
    *depth = depths[size_t(i)];
    return 1;
}

int mi_img_get_label(FrameBuffer buffer, unsigned* label, int x, int y) {
    const long i = pixel_index(buffer, host_label_buffer, x, y);
    if (reads_fail || i < 0) {
        *label = 7;
        return 0;
    }
    *label = labels[size_t(i)];
    return 1;
}

// Starts a fresh frame: all pixels become zero and failing reads are switched off again, so
// host_fail_reads has to come after this call. Recorded messages are kept.
HOST_EXPORT void host_set_frame(int width, int height) {
    frame_width = width;
    frame_height = height;
    colors.assign(size_t(width) * height, Color{0, 0, 0, 0});
    depths.assign(size_t(width) * height, 0.0f);
    labels.assign(size_t(width) * height, 0);
    reads_fail = false;
}
// which must be 0 to 2, a HostBuffer value; it is not checked.
HOST_EXPORT void* host_buffer(int which) {
    return &handles[which];
}
// Points into the live storage, so values a test writes here are what the shader reads. Fetch it
// again after host_set_frame, which may reallocate.
HOST_EXPORT Color* host_colors() {
    return colors.data();
}
HOST_EXPORT float* host_depths() {
    return depths.data();
}
HOST_EXPORT unsigned* host_labels() {
    return labels.data();
}
HOST_EXPORT void host_fail_reads(int fail) {
    reads_fail = fail != 0;
}
HOST_EXPORT int host_message_count() {
    return int(messages.size());
}
// The pointer belongs to the stored string: copy the text before more messages arrive or the list
// is cleared. An index out of range, negative ones included, throws.
HOST_EXPORT const char* host_message(int index) {
    return messages.at(size_t(index)).c_str();
}
HOST_EXPORT void host_clear_messages() {
    messages.clear();
}
