// Frame buffers: pixels of the colour, depth, label and normal buffers read and written.
#include "host.h"
#include "renderer.h"

namespace stand_in {
namespace {

// Shaders read and write single pixels of the colour, depth, label and normal buffers through the
// mi_img functions, which return 1 on success and 0 on failure. Each names the kind it expects and
// a small picker function; get_pixel and put_pixel check the host, the handle and its kind, and
// only then let the picker choose the buffer to call. A handle of another kind is refused before a
// pixel is touched. Coordinates go unchecked to the buffer's own get or put, whose result decides
// the answer.
template <class Pixel, class Buffer>
int get_pixel(FrameBuffer handle, BufferKind wanted, Buffer& (*pick)(FrameBuffers&), Pixel* out,
              int x, int y) {
    Host* host = current_host();
    BufferKind kind;
    // The order matters: kind has no value until kind_of succeeds, so the comparison must come
    // last.
    if (!host || !out || !host->buffers.kind_of(handle, kind) || kind != wanted) return 0;
    return pick(host->buffers).get(x, y, *out) ? 1 : 0;
}

template <class Pixel, class Buffer>
int put_pixel(FrameBuffer handle, BufferKind wanted, Buffer& (*pick)(FrameBuffers&),
              const Pixel& value, int x, int y) {
    Host* host = current_host();
    BufferKind kind;
    if (!host || !host->buffers.kind_of(handle, kind) || kind != wanted) return 0;
    return pick(host->buffers).put(x, y, value) ? 1 : 0;
}

PixelBuffer<Color>& colors(FrameBuffers& b) {
    return b.color;
}
PixelBuffer<float>& depths(FrameBuffers& b) {
    return b.depth;
}
PixelBuffer<unsigned>& labels(FrameBuffers& b) {
    return b.label;
}
// The callers are compiled only for the newer interface, so other builds would warn of an unused
// function without the attribute.
[[maybe_unused]] PixelBuffer<Vector3>& normals(FrameBuffers& b) {
    return b.normal;
}

} // namespace
} // namespace stand_in

using namespace stand_in;

int mi_img_get_color(FrameBuffer buffer, Color* color, int x, int y) {
    return get_pixel(buffer, BufferKind::color, colors, color, x, y);
}
int mi_img_put_color(FrameBuffer buffer, Color* color, int x, int y) {
    // The pointer is tested here because put_pixel takes a reference and cannot see a null.
    return color ? put_pixel(buffer, BufferKind::color, colors, *color, x, y) : 0;
}
int mi_img_get_label(FrameBuffer buffer, unsigned int* label, int x, int y) {
    return get_pixel(buffer, BufferKind::label, labels, label, x, y);
}
int mi_img_get_depth(FrameBuffer buffer, float* depth, int x, int y) {
    return get_pixel(buffer, BufferKind::depth, depths, depth, x, y);
}
#if SHADER_INTERFACE_NEWER
int mi_img_put_depth(FrameBuffer buffer, double depth, int x, int y) {
    // The cast also makes Pixel deduce as float, the type the depth buffer holds.
    return put_pixel(buffer, BufferKind::depth, depths, static_cast<float>(depth), x, y);
}
int mi_img_get_normal(FrameBuffer buffer, Vector3* normal, int x, int y) {
    return get_pixel(buffer, BufferKind::normal, normals, normal, x, y);
}
int mi_img_put_normal(FrameBuffer buffer, Vector3* normal, int x, int y) {
    return normal ? put_pixel(buffer, BufferKind::normal, normals, *normal, x, y) : 0;
}
int mi_img_put_label(FrameBuffer buffer, unsigned int label, int x, int y) {
    return put_pixel(buffer, BufferKind::label, labels, label, x, y);
}
// Scalar and vector access reach the depth and normal buffers.
int mi_img_get_scalar(FrameBuffer buffer, float* value, int x, int y) {
    // A scalar read needs a depth handle and returns what mi_img_put_depth or mi_img_put_scalar
    // stored there.
    return get_pixel(buffer, BufferKind::depth, depths, value, x, y);
}
int mi_img_put_scalar(FrameBuffer buffer, double value, int x, int y) {
    return put_pixel(buffer, BufferKind::depth, depths, static_cast<float>(value), x, y);
}
int mi_img_get_vector(FrameBuffer buffer, Vector3* value, int x, int y) {
    return get_pixel(buffer, BufferKind::normal, normals, value, x, y);
}
int mi_img_put_vector(FrameBuffer buffer, Vector3* value, int x, int y) {
    return value ? put_pixel(buffer, BufferKind::normal, normals, *value, x, y) : 0;
}
#endif
