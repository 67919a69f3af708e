// The fake renderer host; built once per generation, like the code under test.
#include "fake_host.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "renderer.h"
#include "vector_arithmetic.h"

// Answers the renderer's service calls from values that a test puts into the one global fake_host,
// and keeps what the shaders asked for. A test resets the host, fills in its answers, runs the
// code under test and then reads the recorded calls, counters and messages. Service calls that
// leave a trace go through record(), which copies the interesting parts of the render state at
// that moment. fake_host_lock guards the call and message lists and some counters, but many
// answers are read without it, so they have to be in place before several threads start. The
// preprocessor branches supply the functions and scalar type that differ between the two interface
// generations.
FakeHost fake_host;
std::mutex fake_host_lock;

// Replaces the whole host, so answers, recorded calls, counters and messages all return to their
// defaults together. Pointers and references into the old lists, such as those from first() or
// record(), must not be used afterwards.
void reset_fake_host() {
    std::lock_guard<std::mutex> hold(fake_host_lock);
    fake_host = FakeHost();
}

// Hands back a copy made under the lock, so the caller can walk through it while other threads
// still add messages.
std::vector<std::string> fake_host_messages() {
    std::lock_guard<std::mutex> hold(fake_host_lock);
    return fake_host.messages;
}

// Drops the messages alone; recorded calls, counters and prepared answers stay, which lets a test
// look at the messages of its next step only.
void forget_fake_host_messages() {
    std::lock_guard<std::mutex> hold(fake_host_lock);
    fake_host.messages.clear();
}

// The name is the string given to record(), not the function's own name: "trace_eye" counts the
// calls of mi_trace_eye, while "mi_trace_eye" would count 0.
int FakeHost::count(const std::string& name) const {
    int n = 0;
    for (const RendererCall& call : calls)
        n += call.name == name;
    return n;
}

// Returns the earliest matching call, or null if there was none. The pointer leads into the list
// of calls, so it is good only until another call is recorded or the host is reset.
const RendererCall* FakeHost::first(const std::string& name) const {
    for (const RendererCall& call : calls) {
        if (call.name == name) return &call;
    }
    return nullptr;
}

// The three buffers are sized together because pixel_index() checks a place against the frame size
// alone. It also clears reads_fail, so a test that wants failing reads must set that flag after
// this call.
void FakeHost::set_frame(int width, int height) {
    frame_width = width;
    frame_height = height;
    // The width is widened to size_t first, so the product is not computed in int.
    colors.assign(size_t(width) * height, Color{0, 0, 0, 0});
    depths.assign(size_t(width) * height, 0.0f);
    labels.assign(size_t(width) * height, 0);
    reads_fail = false;
}

#if SHADER_INTERFACE_OLDER
typedef float Scalar;
#else
// The same definitions below serve both generations through this type; values are cast to float
// when they are recorded, so tests compare one type in either build.
typedef double Scalar;
#endif

namespace {

// The returned call may move when another thread records one; a value that calls from several
// threads at once record (the texture look-ups) is passed in and set under the lock.
RendererCall& record(const char* name, const RenderState* state, const Vector3* direction = nullptr,
                     float scalar_a = 0) {
    // The lock is held only until the return, so a field set through the returned reference is
    // written without it.
    std::lock_guard<std::mutex> hold(fake_host_lock);
    // Parts that are not handed in keep their defaults: a call without a state has no point or
    // tags of its own, and one without a direction keeps the default direction.
    RendererCall call{};
    call.name = name;
    call.scalar_a = scalar_a;
    if (direction) call.direction = *direction;
    if (state) {
        call.point = state->point;
        call.outer_shader_tag = state->outer_shader_tag;
        call.volume_tag = state->volume_tag;
        call.ior_from = state->ior_from;
        call.ior_to = state->ior_to;
        call.hit_ref_a = state->hit_ref_a;
        call.refraction_depth = state->refraction_depth;
    }
    fake_host.calls.push_back(call);
    return fake_host.calls.back();
}

// The result is written even when trace_result is 0, so a test can tell whether a shader heeds the
// return value or just uses the colour.
int traced(const char* name, Color* result, RenderState* state, Vector3* direction) {
    record(name, state, direction);
    *result = fake_host.traced;
    return fake_host.trace_result;
}

// The energy is recorded as it arrives and is left unchanged for the caller.
int photon(const char* name, Color* energy, RenderState* state, Vector3* direction) {
    record(name, state, direction).color = *energy;
    return fake_host.photon_result;
}

} // namespace

int mi_lookup_color_texture(Color* result, RenderState* state, Tag texture, Vector3* coordinate) {
    // The texture's tag is kept as a float, which holds whole numbers exactly up to 16777216.
    // Without a texture function the answer is 0 and the result keeps what the caller had in it.
    record("lookup", state, coordinate, static_cast<float>(texture));
    return fake_host.texture ? fake_host.texture(texture, *coordinate, result) : 0;
}

int mi_tri_vectors(RenderState* state, int which, int space, Vector3** a, Vector3** b,
                   Vector3** c) {
    // Recorded before the check for a triangle, so a request that fails is counted too. Any letter
    // other than 'p' asks for the texture vectors.
    record(which == 'p' ? "triangle_positions" : "triangle_textures", state).scalar_a =
        static_cast<float>(space);
    if (!fake_host.has_triangle) return 0;
    // The caller receives pointers to the host's own vectors, so a write through them would show
    // up in the next request.
    Vector3* vectors = which == 'p' ? fake_host.positions : fake_host.texture_vectors;
    *a = &vectors[0], *b = &vectors[1], *c = &vectors[2];
    return 1;
}

int mi_sample_light(Color* color, Vector3* direction, float* cosine, RenderState* state, Tag light,
                    int* samples) {
    record("sample_light", state).scalar_a = static_cast<float>(light);
    // The caller's counter decides when the light is used up. With two samples set and a counter
    // starting at 0, the calls answer 1, 1 and 0; the last one leaves the outputs alone but is
    // recorded, so a full loop leaves three records.
    if (*samples >= fake_host.light_samples[light]) return 0;
    ++*samples;
    *color = fake_host.light_color;
    *direction = fake_host.light_direction;
    *cosine = fake_host.light_cosine;
    return 1;
}

#if SHADER_INTERFACE_OLDER
float mi_blinn_specular(Vector3* to_light, Vector3* to_viewer, Vector3*, float exponent, float) {
    // No state is passed in this form of the call, so the record holds only the two directions and
    // the exponent.
    RendererCall& call = record("blinn", nullptr, to_light);
    call.scalar_a = exponent;
    call.origin = *to_viewer; // the second direction handed over
    return fake_host.blinn;
}
#endif

Scalar mi_phong_specular(Scalar exponent, RenderState* state, Vector3* direction) {
    record("phong", state, direction).scalar_a = static_cast<float>(exponent);
    return fake_host.phong;
}

Scalar mi_blong_specular(Scalar exponent, RenderState* state, Vector3* direction) {
    record("blong", state, direction).scalar_a = static_cast<float>(exponent);
    return fake_host.blong;
}

// Hands out the stored record itself, not a copy, so changes made by a shader persist. Only a
// found tag raises the pin count; a caller that got null must not unpin, or the count no longer
// ends at 0.
void* mi_db_access(Tag tag) {
    auto found = fake_host.records.find(tag);
    if (found == fake_host.records.end()) return nullptr;
    ++fake_host.pinned;
    return &found->second;
}

void mi_db_unpin(Tag) {
    --fake_host.pinned;
}

void mi_reflection_dir(Vector3* direction, RenderState* state) {
    // The direction is purely an output here, so it is not recorded.
    record("reflection_dir", state);
    *direction = fake_host.mirror_direction;
}

int mi_refraction_dir(Vector3* direction, RenderState* state, Scalar ior_in, Scalar ior_out) {
    RendererCall& call = record("refraction_dir", state);
    call.scalar_a = static_cast<float>(ior_in), call.scalar_b = static_cast<float>(ior_out);
    // On failure the direction keeps the caller's value; the call and both indices of refraction
    // have been recorded by then.
    if (!fake_host.refraction_found) return 0;
    *direction = fake_host.refracted_direction;
    return 1;
}

int mi_trace_reflection(Color* result, RenderState* state, Vector3* direction) {
    if (fake_host.reflection_scene) {
        // Recorded before the scene function runs, so if that function shades further reflections,
        // the outer call stands before the inner ones in the list.
        record("trace_reflection", state, direction);
        return fake_host.reflection_scene(result, state, direction);
    }
    return traced("trace_reflection", result, state, direction);
}
int mi_trace_refraction(Color* result, RenderState* state, Vector3* direction) {
    return traced("trace_refraction", result, state, direction);
}
int mi_trace_environment(Color* result, RenderState* state, Vector3* direction) {
    return traced("trace_environment", result, state, direction);
}
int mi_trace_transparent(Color* result, RenderState* state) {
    return traced("trace_transparent", result, state, nullptr);
}

int mi_trace_shadow(Color* filter, RenderState* state) {
    // The filter is copied before the multiplication below changes it, so the record shows what
    // the shader passed in and the caller's colour shows the outcome.
    record("trace_shadow", state).color = *filter;
    multiply_rgb(filter, fake_host.shadow_filter);
    return fake_host.shadow_result;
}

int mi_trace_shadow_seg(Color* result, RenderState* state) {
    record("trace_shadow_seg", state).color = *result;
    multiply_rgb(result, fake_host.segment_filter);
    // Unlike mi_trace_shadow, whose answer a test can set, the segment form reports success each
    // time.
    return 1;
}

int mi_compute_irradiance(Color* result, RenderState* state) {
    record("irradiance", state);
    *result = fake_host.irradiance;
    return 1;
}

int mi_store_photon(Color* energy, RenderState* state) {
    record("store_photon", state).color = *energy;
    return 1;
}

int mi_choose_scatter_type(RenderState* state, Scalar transparency, Color* diffuse, Color* glossy,
                           Color* specular) {
    RendererCall& call = record("choose_scatter", state);
    call.scalar_a = static_cast<float>(transparency);
    // Of the three colours only the diffuse one is kept; the scatter kind comes from the test and
    // does not depend on any of them.
    call.color = *diffuse;
    (void)glossy, (void)specular;
    return fake_host.scatter_kind;
}

int mi_reflection_dir_specular(Vector3* direction, RenderState* state) {
    record("reflection_dir_specular", state);
    *direction = fake_host.mirror_direction;
    return 1;
}
int mi_reflection_dir_diffuse(Vector3* direction, RenderState* state) {
    record("reflection_dir_diffuse", state);
    *direction = fake_host.mirror_direction;
    return 1;
}
int mi_transmission_dir_specular(Vector3* direction, RenderState* state, Scalar ior_in,
                                 Scalar ior_out) {
    RendererCall& call = record("transmission_dir_specular", state);
    call.scalar_a = static_cast<float>(ior_in), call.scalar_b = static_cast<float>(ior_out);
    // This flag is separate from refraction_found, so a test can let one of the two direction
    // calls fail while the other succeeds.
    if (!fake_host.transmission_found) return 0;
    *direction = fake_host.refracted_direction;
    return 1;
}
int mi_transmission_dir_diffuse(Vector3* direction, RenderState* state) {
    record("transmission_dir_diffuse", state);
    *direction = fake_host.refracted_direction;
    return 1;
}

int mi_photon_reflection_specular(Color* energy, RenderState* state, Vector3* direction) {
    return photon("photon_reflection_specular", energy, state, direction);
}
int mi_photon_reflection_diffuse(Color* energy, RenderState* state, Vector3* direction) {
    return photon("photon_reflection_diffuse", energy, state, direction);
}
int mi_photon_transmission_specular(Color* energy, RenderState* state, Vector3* direction) {
    return photon("photon_transmission_specular", energy, state, direction);
}
int mi_photon_transmission_diffuse(Color* energy, RenderState* state, Vector3* direction) {
    return photon("photon_transmission_diffuse", energy, state, direction);
}
int mi_photon_transparent(Color* energy, RenderState* state) {
    return photon("photon_transparent", energy, state, nullptr);
}

#if SHADER_INTERFACE_OLDER
// ---- random numbers, threads and memory ----

float mi_random() {
    // The counter keeps rising past the end of the list. With two values prepared, the third draw
    // gives 0.5 and random_drawn becomes 3, so a test can still check how many numbers were used.
    const size_t k = static_cast<size_t>(fake_host.random_drawn++);
    return k < fake_host.random_values.size() ? fake_host.random_values[k] : 0.5f;
}

int mi_par_nthreads() {
    return fake_host.threads;
}

int mi_par_localvpu() {
    return fake_host.thread_number;
}

void* mi_mem_int_allocate(const char*, int, int size) {
    std::lock_guard<std::mutex> hold(fake_host_lock);
    // allocation_to_fail counts from 0: a value of 0 makes the first request fail, 2 the third.
    // The counter rises on each request, including failed ones, and a negative size is refused
    // before it is converted to size_t.
    if (fake_host.allocations++ == fake_host.allocation_to_fail || size < 0) return nullptr;
    ++fake_host.live_blocks;
    // The block is zero-filled, and live_blocks has counted it, so a matching release brings the
    // count back.
    return std::calloc(1, static_cast<size_t>(size));
}

void mi_mem_int_release(const char*, int, void* block) {
    std::lock_guard<std::mutex> hold(fake_host_lock);
    // Releasing null is allowed and leaves the count of live blocks as it was.
    if (block) --fake_host.live_blocks;
    std::free(block);
}
#endif

// ---- messages ----

namespace {
void keep_message(const char* kind, const char* format, va_list args) {
    char text[4096];
    // Text longer than 4095 characters is cut off, with the terminator still written. Formatting
    // happens before the lock is taken, so other threads wait only for the append.
    std::vsnprintf(text, sizeof text, format, args);
    std::lock_guard<std::mutex> hold(fake_host_lock);
    fake_host.messages.push_back(std::string(kind) + ": " + text);
}
} // namespace

// Each use defines one variadic function and turns its name into the prefix, so mi_warning("%d
// left", 3) is kept as "mi_warning: 3 left".
#define KEPT_MESSAGE(name)                                                                         \
    void name(const char* format, ...) {                                                           \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        keep_message(#name, format, args);                                                         \
        va_end(args);                                                                              \
    }
KEPT_MESSAGE(mi_info)
KEPT_MESSAGE(mi_warning)
KEPT_MESSAGE(mi_error)
#undef KEPT_MESSAGE

// ---- spaces, texture sizes, attached parameters ----

// Object space is the internal space shifted; vectors are alike in both.
void mi_point_to_object(RenderState*, Vector3* out, Vector3* in) {
    *out = *in + fake_host.object_offset;
}

void mi_point_from_object(RenderState*, Vector3* out, Vector3* in) {
    *out = *in - fake_host.object_offset;
}

void mi_vector_to_object(RenderState*, Vector3* out, Vector3* in) {
    *out = *in;
}

void mi_vector_from_object(RenderState*, Vector3* out, Vector3* in) {
    *out = *in;
}

void mi_vector_from_world(RenderState* state, Vector3* out, Vector3* in) {
    // Recorded, unlike the object space conversions above, so a test can see which vectors were
    // brought over from world space.
    record("vector_from_world", state, in);
    *out = *in;
}

// ---- lights, noise and memory ----

int mi_trace_light(Color* color, Vector3* direction, float* cosine, RenderState* state,
                   Tag light) {
    record("trace_light", state).scalar_a = static_cast<float>(light);
    // The callback runs before the lock is taken. std::mutex is not recursive, so a callback that
    // makes a recorded service call would otherwise block on its own thread's lock.
    if (fake_host.light_ray) fake_host.light_ray(state, light);
    std::lock_guard<std::mutex> hold(fake_host_lock);
    fake_host.traced_lights.push_back(light);
    auto found = fake_host.arriving_lights.find(light);
    // A light without a prepared entry answers 0 and leaves the outputs alone, but it has already
    // been added to traced_lights.
    if (found == fake_host.arriving_lights.end()) return 0;
    *color = found->second.color;
    *direction = found->second.direction;
    *cosine = found->second.cosine;
    return 1;
}

int mi_light_info(Tag light, Vector3* position, Vector3* direction, void** parameters) {
    record("light_info", nullptr).scalar_a = static_cast<float>(light);
    // Set before the light is looked up, so the caller finds null here even when the light is
    // unknown. Each of the three outputs may be null if the caller does not want it.
    if (parameters) *parameters = nullptr; // no light has a block
    auto found = fake_host.light_places.find(light);
    if (found == fake_host.light_places.end()) return 0;
    if (position) *position = found->second.position;
    if (direction) *direction = found->second.direction;
    return 1;
}

// The container shaders' services: the phong answer with no Fresnel part, no shader is called.
int mi_fresnel_specular(float* specular, float* fresnel, Scalar exponent, RenderState* state,
                        Vector3* direction, Scalar, Scalar) {
    record("fresnel_specular", state, direction).scalar_a = static_cast<float>(exponent);
    *specular = static_cast<float>(fake_host.phong);
    *fresnel = 0;
    return 1;
}
int mi_call_shader(Color*, int kind, RenderState* state, Tag shader) {
    RendererCall& call = record("call_shader", state);
    call.scalar_a = static_cast<float>(kind), call.scalar_b = static_cast<float>(shader);
    // The colour is left as the caller had it; only the kind and the shader's tag can be checked
    // afterwards.
    return 0;
}

#if SHADER_INTERFACE_NEWER
double mi_blinn_specular(double exponent, RenderState* state, Vector3* direction) {
    record("blinn", state, direction).scalar_a = static_cast<float>(exponent);
    return fake_host.blinn;
}

double mi_noise_3d(Vector3* p) {
    std::lock_guard<std::mutex> hold(fake_host_lock);
    fake_host.noise_points.push_back(*p);
    // The noise function runs while the lock is held, so it must not call a service that records
    // or allocates: that would wait for the same lock.
    return fake_host.noise(*p);
}

void* mi_mem_allocate(int size) {
    std::lock_guard<std::mutex> hold(fake_host_lock);
    if (fake_host.allocations++ == fake_host.allocation_to_fail || size < 0) return nullptr;
    ++fake_host.blocks_allocated;
    ++fake_host.live_blocks;
    return std::calloc(1, static_cast<size_t>(size));
}

void* mi_mem_reallocate(void* block, int size) {
    std::lock_guard<std::mutex> hold(fake_host_lock);
    // A refused request returns before the block is touched, so the old block stays valid and
    // still belongs to the caller.
    if (fake_host.allocations++ == fake_host.allocation_to_fail || size < 0) return nullptr;
    if (!block) ++fake_host.blocks_allocated;
    // A null block is simply allocated. Bytes gained here are not zeroed, unlike those from
    // mi_mem_allocate.
    return std::realloc(block, static_cast<size_t>(size));
}

int get_no_threads() {
    return fake_host.threads;
}

// Locks live as long as the fake host; a lock word holds its mutex's address.
namespace {
// A deque does not move its elements when it grows at the end, so the addresses in earlier lock
// words stay valid. It lies outside FakeHost, so reset_fake_host() leaves existing locks alone.
std::deque<std::mutex> fake_locks;
}
int atomic_init(RendererLock* lock) {
    std::lock_guard<std::mutex> hold(fake_host_lock);
    ++fake_host.locks_made;
    *lock = &fake_locks.emplace_back();
    return 1;
}
int atomic_lock(RendererLock* lock) {
    // fake_host_lock must not be held while waiting here: the thread that owns this mutex may need
    // it to record a call, and neither thread would get on.
    static_cast<std::mutex*>(*lock)->lock();
    return 1;
}
int atomic_clear(RendererLock* lock) {
    static_cast<std::mutex*>(*lock)->unlock();
    return 1;
}

void mi_mem_release(void* block) {
    std::lock_guard<std::mutex> hold(fake_host_lock);
    // This counts calls, null ones included, whereas live_blocks falls only for a real block.
    ++fake_host.blocks_released;
    if (block) --fake_host.live_blocks;
    std::free(block);
}
#endif

int mi_texture_info(Tag, int* width, int* height, void**) {
    *width = fake_host.texture_width;
    *height = fake_host.texture_height;
    return 1;
}

#if SHADER_INTERFACE_OLDER
void* mi_phen_eval(RenderState*, void*) {
    // The returned pointer leads to storage that each thread has for itself, so threads do not
    // overwrite one another's answer. The next evaluation of the same type on the same thread
    // does, so the value must be copied before then.
    static thread_local float value;
    static thread_local int integer;
    const int n = fake_host.evaluations++;
    if (fake_host.attached_integer) {
        // If set, the integer function answers all evaluations and attached_value is not asked.
        // The argument is the number of evaluations made before this one, starting at 0, so the
        // answers follow the order in which parameters are evaluated.
        integer = fake_host.attached_integer(n);
        return &integer;
    }
    value = fake_host.attached_value(n);
    return &value;
}
#endif

// ---- transforms, samples and eye traces of the base environment, fogs and lens ----

void mi_vector_to_world(RenderState* state, Vector3* out, Vector3* in) {
    record("vector_to_world", state, in);
    *out = fake_host.vector_to_world(*in);
}
void mi_point_to_world(RenderState* state, Vector3* out, Vector3* in) {
    // The point is recorded in the space it came from. Only points get the world offset;
    // mi_vector_to_world leaves it out, since a direction has no place to shift.
    record("point_to_world", state, in);
    *out = fake_host.vector_to_world(*in) + fake_host.world_offset;
}
// The inverse for the shift alone: vector_to_world is taken as the identity here.
void mi_point_from_world(RenderState* state, Vector3* out, Vector3* in) {
    record("point_from_world", state, in);
    *out = *in - fake_host.world_offset;
}
void mi_point_to_camera(RenderState* state, Vector3* out, Vector3* in) {
    record("point_to_camera", state, in);
    *out = *in;
}
void mi_vector_to_camera(RenderState* state, Vector3* out, Vector3* in) {
    record("vector_to_camera", state, in);
    *out = *in;
}
void mi_point_from_camera(RenderState* state, Vector3* out, Vector3* in) {
    record("point_from_camera", state, in);
    *out = *in;
}
void mi_vector_from_camera(RenderState* state, Vector3* out, Vector3* in) {
    record("vector_from_camera", state, in);
    *out = *in;
}

int mi_sample(double* result, int* counter, RenderState* state, int dimension, int* count) {
    RendererCall& call = record("sample", state);
    // The requested count is only recorded; the number of prepared samples ends the loop. With
    // three samples and a counter starting at 0, three calls answer 1 and the fourth answers 0
    // without touching the result.
    call.scalar_a = static_cast<float>(*count);
    call.scalar_b = static_cast<float>(dimension);
    if (*counter >= static_cast<int>(fake_host.samples.size())) return 0;
    const std::vector<double>& sample = fake_host.samples[*counter];
    // Dimensions that the prepared sample lacks become 0: {0.25} asked for in two dimensions gives
    // 0.25 and 0.
    for (int d = 0; d < dimension; ++d)
        result[d] = d < static_cast<int>(sample.size()) ? sample[d] : 0;
    ++*counter;
    return 1;
}

int mi_trace_eye(Color* result, RenderState* state, Vector3* origin, Vector3* direction) {
    RendererCall& call = record("trace_eye", state, direction);
    call.origin = *origin;
    call.color = *result; // what the result held before the trace
    if (fake_host.eye_scene) return fake_host.eye_scene(state, *origin, *direction, result);
    // The current call is already in the list, so the count is at least 1. With two prepared
    // answers, calls one, two and three take entries 0, 1 and 1: the last answer repeats. Without
    // an eye_scene, at least one answer must be prepared.
    const size_t traces = static_cast<size_t>(fake_host.count("trace_eye"));
    const FakeHost::EyeTrace& answer =
        fake_host.eye_traces[std::min(traces, fake_host.eye_traces.size()) - 1];
    *result = answer.color;
    return answer.result;
}

// ---- frame buffers of an output pass ----

namespace {
// The pixel's index, or -1 for a wrong buffer or a place outside the frame.
long pixel_index(FrameBuffer buffer, FakeBuffer which, int x, int y) {
    if (buffer != fake_host.buffer(which) || x < 0 || y < 0 || x >= fake_host.frame_width ||
        y >= fake_host.frame_height)
        return -1;
    // Rows lie one after another: in a frame 4 wide, x = 1 and y = 2 give 2 * 4 + 1 = 9.
    return long(y) * fake_host.frame_width + x;
}

// A pixel of one buffer; a failed read hands back a value that must not be taken for a pixel's.
template <class T>
int read_pixel(FrameBuffer buffer, FakeBuffer which, int x, int y, const std::vector<T>& values,
               T failed, T* out) {
    const long i = pixel_index(buffer, which, x, y);
    // Both kinds of failure look alike to the caller: the answer is 0 and the output is
    // overwritten with the failed value. That value differs from the zeros set_frame() fills in,
    // so a shader that ignores the answer gives a visibly different result.
    if (fake_host.reads_fail || i < 0) {
        *out = failed;
        return 0;
    }
    *out = values[size_t(i)];
    return 1;
}
} // namespace

int mi_img_get_color(FrameBuffer buffer, Color* color, int x, int y) {
    return read_pixel(buffer, fake_color_buffer, x, y, fake_host.colors,
                      Color{0.7f, 0.7f, 0.7f, 0.7f}, color);
}

int mi_img_get_depth(FrameBuffer buffer, float* depth, int x, int y) {
    return read_pixel(buffer, fake_depth_buffer, x, y, fake_host.depths, 0.7f, depth);
}

int mi_img_get_label(FrameBuffer buffer, unsigned* label, int x, int y) {
    return read_pixel(buffer, fake_label_buffer, x, y, fake_host.labels, 7u, label);
}

int mi_img_put_color(FrameBuffer buffer, Color* color, int x, int y) {
    const long i = pixel_index(buffer, fake_color_buffer, x, y);
    // A wrong buffer or a place outside the frame writes nothing and answers 0. reads_fail has no
    // effect here, so writing still works while reads are made to fail.
    if (i < 0) return 0;
    fake_host.colors[size_t(i)] = *color;
    return 1;
}
