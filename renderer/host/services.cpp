// The renderer functions besides tracing: messages, memory, threads and locks, the database,
// directions and shading models, textures, triangle data, frame buffers, transforms, matrices,
// noise and random numbers.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "host.h"
#include "tiles.h"
#include "memory.h"
#include "messages.h"
#include "renderer_noise.h"
#include "recording.h"
#include "renderer.h"

namespace stand_in {

// Implements the functions through which shaders reach the renderer. Those that need the scene
// fetch the current host through host_or_null and fall back to 0, null or a neutral value when
// there is none; many report themselves to record_call before doing their work. The shared maths,
// pixel access and lock handling sit in unnamed namespaces, so the entry points of both interface
// generations, selected by the SHADER_INTERFACE macros, stay thin wrappers over the same code.
// State kept here is the recorder, the registry of locks and, for the older generation, a small
// ring of evaluated parameters per thread.
std::atomic<bool> recorder_installed{false};
namespace {
std::mutex recorder_lock;
Recorder recorder;
} // namespace

// The recorder runs while recorder_lock is held, so calls from several threads reach it one at a
// time. It must not make a recorded call or call set_recorder itself, since the mutex is not
// recursive.
void deliver_call(const char* name, const RenderState* state, const std::string& arguments) {
    std::lock_guard<std::mutex> hold(recorder_lock);
    // The caller may have seen the flag set just before another thread removed the recorder, so it
    // is tested again here under the lock.
    if (recorder) recorder(RecordedCall{name, state, arguments});
}

void set_recorder(Recorder r) {
    std::lock_guard<std::mutex> hold(recorder_lock);
    recorder = std::move(r);
    // An empty Recorder converts to false and switches recording off. Storing the flag before the
    // lock is released keeps it in step with the recorder for the next set_recorder.
    recorder_installed.store(static_cast<bool>(recorder));
}

namespace {

// Prints in two passes, one to measure and one to write, so a message of any length fits without a
// fixed buffer. A null format reports nothing.
void formatted(const char* kind, const char* format, va_list arguments) {
    if (!format) return;
    va_list copy;
    // Each vsnprintf call consumes its va_list, so the measuring pass works on a copy and the
    // original stays usable for the writing pass.
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // vsnprintf returns the length without the terminator, so "%d" with 42 gives 2. A negative
    // return marks a formatting error and leaves the text empty.
    std::string text(length > 0 ? length : 0, '\0');
    // The size passed is one more than text.size() because vsnprintf counts the terminator, which
    // lands on the null that std::string already keeps after its last character.
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    report(kind, text);
}

// Mirrors a direction at the plane of a unit normal. (1, -1, 0) at (0, 1, 0) has dot product -1,
// so twice the normal is added and (1, 1, 0) results. Flipping the normal changes nothing, as its
// sign cancels.
Vector3 reflected(Vector3 direction, Vector3 normal) {
    return direction - normal * (2 * dot(direction, normal));
}

// Refraction of a unit direction through a normal facing against it; false on total internal
// reflection. Indices of 0 count as 1.
bool refracted(Vector3 direction, Vector3 normal, double ior_in, double ior_out, Vector3& out) {
    if (ior_in <= 0) ior_in = 1;
    if (ior_out <= 0) ior_out = 1;
    // The formulas below need the normal to face against the direction, so that cos_in is not
    // negative. The parameter is a copy, and the caller's normal keeps its side.
    if (dot(direction, normal) > 0) normal = -normal;
    const double eta = ior_in / ior_out;
    const double cos_in = -dot(direction, normal);
    // k is the squared cosine on the far side, from Snell's law. Going from index 1.5 to 1 with
    // cos_in 0.5 gives 1 - 2.25 * 0.75 = -0.6875, so no refracted ray exists. The test must come
    // before the square root.
    const double k = 1 - eta * eta * (1 - cos_in * cos_in);
    if (k < 0) return false;
    // Head on from index 1 to 1.5, eta is 0.667 and k is 1, so the normal is scaled by -0.333 and
    // the sum is the unchanged direction. Normalizing removes rounding error left by the float
    // casts.
    out = normalized(direction * static_cast<float>(eta) +
                     normal * static_cast<float>(eta * cos_in - std::sqrt(k)));
    return true;
}

// Unpolarised Fresnel reflectance for two indices and the cosines on each side.
double fresnel_factor(double n1, double n2, double t1, double t2) {
    // Averages the reflectances of the two polarisations. For indices 1 and 1.5 with both cosines
    // 1, rs is -0.2 and rp is 0.2, giving (0.04 + 0.04) / 2 = 0.04.
    const double s_den = n1 * t1 + n2 * t2, p_den = n2 * t1 + n1 * t2;
    // A zero denominator, as when both cosines are 0 at grazing incidence, counts as full
    // reflection and avoids dividing by zero.
    if (s_den == 0 || p_den == 0) return 1;
    const double rs = (n1 * t1 - n2 * t2) / s_den, rp = (n2 * t1 - n1 * t2) / p_den;
    return (rs * rs + rp * rp) / 2;
}

// Derives the far-side cosine from the state's direction and normal before asking fresnel_factor.
// It repeats the index defaults and the k test of refracted, so the two agree on when light passes
// through; a change to one belongs in both.
double fresnel_for(const RenderState* state, double ior_in, double ior_out) {
    if (ior_in <= 0) ior_in = 1;
    if (ior_out <= 0) ior_out = 1;
    // The absolute value makes the result independent of which side the normal faces.
    const double t1 = std::fabs(dot(state->direction, state->normal));
    const double eta = ior_in / ior_out;
    const double k = 1 - eta * eta * (1 - t1 * t1);
    if (k < 0) return 1; // total internal reflection
    return fresnel_factor(ior_in, ior_out, t1, std::sqrt(k));
}

// Measures how closely the mirrored view direction points at the light. Both vectors in the state
// and to_light need unit length for c to be a cosine.
double phong(double exponent, const RenderState* state, const Vector3* to_light) {
    const float c = dot(reflected(state->direction, state->normal), *to_light);
    // Directions at or beyond a right angle give 0, which also keeps pow away from a negative
    // base, where a fractional exponent would yield NaN.
    return c > 0 ? std::pow(c, exponent) : 0.0;
}

double blinn_phong(double exponent, const RenderState* state, const Vector3* to_light) {
    // The state's direction runs towards the surface, so subtracting it adds the direction back to
    // the viewer; the sum, normalized, lies halfway between viewer and light.
    const Vector3 half = normalized(*to_light - state->direction);
    const float c = dot(half, state->normal);
    return c > 0 ? std::pow(c, exponent) : 0.0;
}

Host* host_or_null() {
    return current_host();
}

// Shared body of the pixel readers. The handle must name a buffer of the wanted kind, otherwise 0
// is returned before pick chooses the typed buffer; this keeps, say, a depth handle from being
// read as colour. The buffer's own get decides whether x and y are acceptable.
template <class Pixel, class Buffer>
int get_pixel(FrameBuffer handle, BufferKind wanted, Buffer& (*pick)(FrameBuffers&), Pixel* out,
              int x, int y) {
    Host* host = host_or_null();
    BufferKind kind;
    if (!host || !out || !host->buffers.kind_of(handle, kind) || kind != wanted) return 0;
    return pick(host->buffers).get(x, y, *out) ? 1 : 0;
}

// Counterpart of get_pixel for writing, with the same check of the handle's kind. The value comes
// by reference, so callers holding a pointer must test it for null first.
template <class Pixel, class Buffer>
int put_pixel(FrameBuffer handle, BufferKind wanted, Buffer& (*pick)(FrameBuffers&),
              const Pixel& value, int x, int y) {
    Host* host = host_or_null();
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
[[maybe_unused]] PixelBuffer<Vector3>& normals(FrameBuffers& b) {
    return b.normal;
}

// Internal space to the object's (or, with no object, the world's) and back.
Transform to_object(const RenderState* state) {
    Host* host = host_or_null();
    const Object* object = host && state ? host->object(state->instance_tag) : nullptr;
    if (object) return object->internal_to_object;
    // Without a host the default Transform is used, which is the identity that mi_matrix_ident
    // also copies out.
    return host ? host->internal_to_world : Transform{};
}
Transform from_object(const RenderState* state) {
    Host* host = host_or_null();
    const Object* object = host && state ? host->object(state->instance_tag) : nullptr;
    if (object) return object->object_to_internal;
    return host ? host->world_to_internal : Transform{};
}
Transform to_world() {
    Host* host = host_or_null();
    return host ? host->internal_to_world : Transform{};
}
[[maybe_unused]] Transform from_world() {
    Host* host = host_or_null();
    return host ? host->world_to_internal : Transform{};
}

// Copies a caller's plain array into a Transform. A null pointer leaves the identity, so the
// matrix functions below treat a missing matrix as no change; any other pointer must cover the
// full size of t.m.
[[maybe_unused]] Transform matrix_of(const float* m) {
    Transform t;
    if (m) std::memcpy(t.m, m, sizeof t.m);
    return t;
}

// Guards growth of lock_registry only. Taking and giving an individual lock goes straight to its
// CheckedLock and does not touch this mutex.
std::mutex lock_registry_guard;
std::deque<std::unique_ptr<CheckedLock>> lock_registry; // live for the whole process

// Maps noise centred on 0 to the range 0 to 1: -0.6 becomes 0.2 and 0 becomes 0.5. The clamp
// catches values that overshoot.
[[maybe_unused]] double noise_in_unit(double x, double y, double z) {
    return std::clamp(0.5 + 0.5 * gradient_noise(x, y, z), 0.0, 1.0);
}
// With the factor 0.9, a noise value of -0.6 gives -0.04 and is clamped to 0, where noise_in_unit
// would give 0.2.
[[maybe_unused]] double unoise_in_unit(double x, double y, double z) {
    // Spread wider, so values reach the whole range more evenly.
    return std::clamp(0.5 + 0.9 * gradient_noise(x, y, z), 0.0, 1.0);
}
// Distance between the two samples of a forward difference in the gradient functions. A smaller
// step would lose precision to cancellation, a larger one would blur the slope.
constexpr double step = 1e-3;
// Offsets keep the lower-dimensional noises off the lattice planes where gradient noise is 0.
constexpr double off_y = 0.3141, off_z = 0.7183;

} // namespace

} // namespace stand_in

using namespace stand_in;

// ---- messages ----

#define HOST_MESSAGE(name, kind)                                                                   \
    void name(const char* format, ...) {                                                           \
        va_list arguments;                                                                         \
        va_start(arguments, format);                                                               \
        formatted(kind, format, arguments);                                                        \
        va_end(arguments);                                                                         \
    }
// Each line defines one variadic function that passes its kind and arguments to formatted.
// mi_debug and mi_vdebug share a kind, so report cannot tell them apart.
HOST_MESSAGE(mi_info, "info")
HOST_MESSAGE(mi_warning, "warning")
HOST_MESSAGE(mi_error, "error")
HOST_MESSAGE(mi_progress, "progress")
HOST_MESSAGE(mi_fatal, "fatal")
HOST_MESSAGE(mi_debug, "debug")
HOST_MESSAGE(mi_vdebug, "debug")
#if SHADER_INTERFACE_OLDER
// The coded forms put the code before the text.
#define HOST_CODED_MESSAGE(name, kind)                                                             \
    void name(int code, const char* format, ...) {                                                 \
        va_list arguments;                                                                         \
        va_start(arguments, format);                                                               \
        va_list copy;                                                                              \
        va_copy(copy, arguments);                                                                  \
        const int length = format ? std::vsnprintf(nullptr, 0, format, copy) : 0;                  \
        va_end(copy);                                                                              \
        std::string text(length > 0 ? length : 0, '\0');                                           \
        if (format) std::vsnprintf(text.data(), text.size() + 1, format, arguments);               \
        va_end(arguments);                                                                         \
        report(kind, std::to_string(code) + ": " + text);                                          \
    }
HOST_CODED_MESSAGE(mi_nfatal, "fatal")
HOST_CODED_MESSAGE(mi_nerror, "error")
HOST_CODED_MESSAGE(mi_nwarning, "warning")
#endif

// ---- memory ----

#if SHADER_INTERFACE_NEWER
void* mi_mem_allocate(int size) {
    record_call("mi_mem_allocate", nullptr, size);
    // A negative size is refused before the cast, which would turn -1 into the largest size_t. The
    // call has been recorded by then, so refused requests show up in a recording too.
    return size < 0 ? nullptr : allocate(static_cast<size_t>(size));
}
void* mi_mem_reallocate(void* block, int size) {
    record_call("mi_mem_reallocate", nullptr, size);
    // A negative size returns null without touching the block, so the caller still owns the old
    // one.
    return size < 0 ? nullptr : reallocate(block, static_cast<size_t>(size));
}
void mi_mem_release(void* block) {
    record_call("mi_mem_release", nullptr);
    // release answers false for a block it does not recognise, and that becomes a message rather
    // than a failure the shader would see.
    if (!release(block)) report("error", "mi_mem_release: not a block of the renderer's");
}
#else
void* mi_mem_int_allocate(const char* file, int line, int size) {
    record_call("mi_mem_int_allocate", nullptr, file, line, size);
    return size < 0 ? nullptr : allocate(static_cast<size_t>(size));
}
void mi_mem_int_release(const char* file, int line, void* block) {
    record_call("mi_mem_int_release", nullptr, file, line);
    // The file and line of the caller serve only the message here, with a question mark standing
    // in for a null file name.
    if (!release(block))
        report("error", std::string("mi_mem_int_release: not a block of the renderer's (") +
                            (file ? file : "?") + ":" + std::to_string(line) + ")");
}
#endif

void mi_mem_check() {}
// The argument is ignored; the dump is one line with the number of live blocks and their total
// bytes.
void mi_mem_dump(int) {
    report("info", "memory: " + std::to_string(live_allocations()) + " blocks, " +
                       std::to_string(live_bytes()) + " bytes live");
}
#if SHADER_INTERFACE_OLDER
void* mi_mem_int_reallocate(const char* file, int line, void* block, int size) {
    record_call("mi_mem_int_reallocate", nullptr, file, line, size);
    return size < 0 ? nullptr : reallocate(block, static_cast<size_t>(size));
}
char* mi_mem_int_strdup(const char* file, int line, const char* text) {
    record_call("mi_mem_int_strdup", nullptr, file, line);
    if (!text) return nullptr;
    const size_t length = std::strlen(text);
    // One byte more than strlen counts holds the terminator, which the memcpy below copies along.
    // The copy comes from allocate and is therefore given back through mi_mem_int_release.
    char* copy = static_cast<char*>(allocate(length + 1));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}
int mi_mem_getsize() {
    // The total is capped at the largest 32-bit int before the cast, so a larger amount of live
    // memory does not come out negative.
    return static_cast<int>(std::min<size_t>(live_bytes(), 0x7fffffff));
}
#endif

// ---- threads and locks ----

namespace stand_in {
namespace {
// Creates a new CheckedLock and stores its address in the caller's handle. The registry owns the
// object, and the deque holds pointers, so growth never moves a lock that a shader is using.
// Initialising a handle twice gives it a second, separate lock.
bool make_lock(RendererLock* lock) {
    if (!lock) return false;
    std::lock_guard<std::mutex> hold(lock_registry_guard);
    lock_registry.push_back(std::make_unique<CheckedLock>());
    *lock = lock_registry.back().get();
    return true;
}
bool take_lock(RendererLock* lock, const char* name) {
    // Tests both the pointer to the handle and the handle itself, as a handle set to null by
    // mi_delete_lock must not be dereferenced.
    if (!lock || !*lock) {
        report("error", std::string(name) + ": the lock was never initialised");
        return false;
    }
    // CheckedLock::lock answers false when the calling thread already holds the lock, so a
    // repeated request ends in a message instead of a thread waiting for itself.
    if (!static_cast<CheckedLock*>(*lock)->lock()) {
        report("error", std::string(name) + ": this thread holds the lock already");
        return false;
    }
    return true;
}
bool give_lock(RendererLock* lock, const char* name) {
    // A null handle and a lock held by no one or by another thread share one message, because
    // short-circuit evaluation ends the test at the first that applies.
    if (!lock || !*lock || !static_cast<CheckedLock*>(*lock)->unlock()) {
        report("error", std::string(name) + ": this thread does not hold the lock");
        return false;
    }
    return true;
}
} // namespace
} // namespace stand_in

#if SHADER_INTERFACE_NEWER
int get_no_threads() {
    Host* host = host_or_null();
    return host ? host->threads : 1;
}
int get_no_procs() {
    return threads_for(0);
}
int atomic_init(RendererLock* lock) {
    record_call("atomic_init", nullptr);
    return make_lock(lock) ? 1 : 0;
}
int atomic_lock(RendererLock* lock) {
    return take_lock(lock, "atomic_lock") ? 1 : 0;
}
int atomic_clear(RendererLock* lock) {
    return give_lock(lock, "atomic_clear") ? 1 : 0;
}
#else
void mi_init_lock(RendererLock* lock) {
    record_call("mi_init_lock", nullptr);
    make_lock(lock);
}
// Locks live until the process ends; deleting one only forgets it.
void mi_delete_lock(RendererLock* lock) {
    if (lock) *lock = nullptr;
}
// The older forms return nothing, so a shader is not told that taking the lock failed; the message
// from take_lock is the only sign. The second argument is ignored.
void mi_lock(RendererLock* lock, int) {
    take_lock(lock, "mi_lock");
}
void mi_unlock(RendererLock* lock, int) {
    give_lock(lock, "mi_unlock");
}
int mi_par_localvpu() {
    Host* host = host_or_null();
    const int index = current_thread_index();
    // A thread without a slot in this host gets its plain index, which also keeps the lookup below
    // within the vector.
    if (!host || index >= static_cast<int>(host->thread_slots.size())) return index;
    return host->thread_slots[index].number;
}
int mi_par_nthreads() {
    Host* host = host_or_null();
    return host ? host->threads : 1;
}
#endif

// ---- scene database ----

void* mi_db_access(Tag tag) {
    record_call("mi_db_access", nullptr, tag);
    Host* host = host_or_null();
    return host ? host->database.access(tag) : nullptr;
}
void mi_db_unpin(Tag tag) {
    record_call("mi_db_unpin", nullptr, tag);
    if (Host* host = host_or_null()) host->database.unpin(tag);
}
void mi_db_flush(Tag) {}
int mi_db_type(Tag tag) {
    Host* host = host_or_null();
    ItemKind kind;
    if (!host || !host->database.kind(tag, kind)) return 0;
    // Kinds are shifted up by one so that 0 is left to mean an unknown tag or no host.
    return static_cast<int>(kind) + 1;
}

// ---- directions, lights and shading models ----

void mi_reflection_dir(Vector3* direction, RenderState* state) {
    record_call("mi_reflection_dir", state);
    *direction = reflected(state->direction, state->normal);
}

int mi_refraction_dir(Vector3* direction, RenderState* state, Real ior_in, Real ior_out) {
    record_call("mi_refraction_dir", state, ior_in, ior_out);
    // On total internal reflection the answer is 0 and *direction keeps its old value, since
    // refracted writes its output only on success.
    return refracted(state->direction, state->normal, ior_in, ior_out, *direction) ? 1 : 0;
}

int mi_light_info(Tag tag, Vector3* origin, Vector3* direction, void** parameters) {
    record_call("mi_light_info", nullptr, tag);
    Host* host = host_or_null();
    const Light* light = host ? host->light(tag) : nullptr;
    if (!light) return 0;
    // A directional light has no position and a positional one has no direction here, so the part
    // that does not apply is a zero vector. A caller can tell the two apart by which one is zero.
    if (origin) *origin = light->directional ? Vector3{0, 0, 0} : light->position;
    if (direction) *direction = light->directional ? light->direction : Vector3{0, 0, 0};
    // Hands out the light shader's own parameter block, or null for a light without a shader.
    if (parameters) *parameters = light->shader ? light->shader->parameters() : nullptr;
    return 1;
}

Real mi_phong_specular(Real exponent, RenderState* state, Vector3* to_light) {
    record_call("mi_phong_specular", state, exponent, to_light);
    return static_cast<Real>(phong(exponent, state, to_light));
}

Real mi_blong_specular(Real exponent, RenderState* state, Vector3* to_light) {
    record_call("mi_blong_specular", state, exponent, to_light);
    // Uses the same half-vector formula as the newer generation's mi_blinn_specular, narrowed to
    // Real.
    return static_cast<Real>(blinn_phong(exponent, state, to_light));
}

#if SHADER_INTERFACE_NEWER
double mi_blinn_specular(double exponent, RenderState* state, Vector3* to_light) {
    record_call("mi_blinn_specular", state, exponent, to_light);
    return blinn_phong(exponent, state, to_light);
}
double mi_fresnel_reflection(RenderState* state, double ior_in, double ior_out) {
    record_call("mi_fresnel_reflection", state, ior_in, ior_out);
    return fresnel_for(state, ior_in, ior_out);
}
#else
// Blinn's model: microfacet distribution, shadowing and Fresnel, for the incoming direction,
// the direction to the light, the normal, a roughness and an index of refraction.
float mi_blinn_specular(Vector3* incoming, Vector3* to_light, Vector3* normal, float roughness,
                        float ior) {
    // The incoming direction runs towards the surface, so it is negated to point at the viewer, as
    // the half vector needs.
    const Vector3 v = -*incoming, n = *normal, l = *to_light;
    const Vector3 h = normalized(v + l);
    const float nh = dot(n, h), nv = dot(n, v), nl = dot(n, l), vh = dot(v, h);
    // Light or viewer behind the surface gives no highlight. The test also protects the divisions
    // by vh and nv further down.
    if (nh <= 0 || nv <= 0 || nl <= 0 || vh <= 0) return 0;
    const float c2 = roughness * roughness;
    // The microfacet distribution before squaring. It is 1 when the half vector meets the normal
    // and falls off faster for smaller roughness: with roughness 0.5 and nh 0.8 it is 0.25 / 0.52,
    // about 0.48, or 0.23 once squared.
    const float d = c2 / ((nh * nh) * (c2 - 1) + 1);
    // Takes the smallest of no loss, loss of light leaving towards the viewer and loss of light
    // arriving, so shadowing can darken the highlight but not brighten it.
    const float g = std::min({1.0f, 2 * nh * nv / vh, 2 * nh * nl / vh});
    const float eta = ior > 0 ? ior : 1;
    // Squared cosine of the refracted ray with the outside index taken as 1. It can go negative
    // only for an index below 1, and that case reflects everything.
    const float k = 1 - (1 - vh * vh) / (eta * eta);
    const float f = k < 0 ? 1.0f : static_cast<float>(fresnel_factor(1, eta, vh, std::sqrt(k)));
    return d * d * g * f / nv;
}
#endif

Real mi_fresnel(Real n1, Real n2, Real t1, Real t2) {
    return static_cast<Real>(fresnel_factor(n1, n2, t1, t2));
}

int mi_fresnel_specular(float* reflected_part, float* transmitted_part, Real exponent,
                        RenderState* state, Vector3* to_light, Real ior_in, Real ior_out) {
    record_call("mi_fresnel_specular", state, exponent, to_light, ior_in, ior_out);
    // One reflectance splits both lobes: with f at 0.04 the reflected highlight is scaled by 0.04
    // and the transmitted one by 0.96.
    const double f = fresnel_for(state, ior_in, ior_out);
    const double s = blinn_phong(exponent, state, to_light);
    Vector3 through;
    double t = 0;
    // On total internal reflection t stays 0 and through is not read. Otherwise the transmitted
    // highlight is a Phong lobe around the refracted direction.
    if (refracted(state->direction, state->normal, ior_in, ior_out, through)) {
        const float c = dot(through, *to_light);
        t = c > 0 ? std::pow(c, static_cast<double>(exponent)) : 0.0;
    }
    if (reflected_part) *reflected_part = static_cast<float>(s * f);
    if (transmitted_part) *transmitted_part = static_cast<float>(t * (1 - f));
    // Either output may be null, but the answer still covers both parts, so 1 means at least one
    // of them is above 0.
    return (s * f > 0 || t * (1 - f) > 0) ? 1 : 0;
}

// ---- textures and triangle data ----

namespace stand_in {
namespace {
// A shader used as a texture: texture_coord holds the coordinate for the call.
int call_texture_shader(ShaderInstance& shader, void* result, RenderState* state,
                        const Vector3* coordinate) {
    // The state belongs to the calling shader, so its coordinate is put back after the call. With
    // a null coordinate the called shader sees the current one.
    const Vector3 saved = state->texture_coord;
    if (coordinate) state->texture_coord = *coordinate;
    const int answer = call_shader(shader, result, state);
    state->texture_coord = saved;
    return answer;
}

// An image texture is read at the coordinate's (x, y) and converted; a shader texture is called.
template <class Value, class Convert>
int lookup_texture(const char* name, Value* value, RenderState* state, Tag tag, Vector3* coordinate,
                   Convert convert) {
    record_call(name, state, tag, coordinate);
    Host* host = host_or_null();
    if (!host || !value) return 0;
    // The tag is tried as an image first and as a shader second. A tag that is neither returns 0
    // and leaves *value alone.
    if (Texture* texture = host->texture(tag)) {
        // An image has nothing to fall back on without a coordinate, unlike a shader, which can
        // use the one in the state.
        if (!coordinate) return 0;
        *value = convert(texture->image.lookup(coordinate->x, coordinate->y));
        return 1;
    }
    if (ShaderInstance* shader = host->instance(tag))
        return call_texture_shader(*shader, value, state, coordinate);
    return 0;
}
} // namespace
} // namespace stand_in

int mi_lookup_color_texture(Color* color, RenderState* state, Tag tag, Vector3* coordinate) {
    return lookup_texture("mi_lookup_color_texture", color, state, tag, coordinate,
                          [](Color c) { return c; });
}

int mi_lookup_scalar_texture(float* value, RenderState* state, Tag tag, Vector3* coordinate) {
    // A plain mean of the three channels without luminance weights, so (1, 0.5, 0) gives 0.5. The
    // conversion applies to images; a shader texture writes its float directly.
    return lookup_texture("mi_lookup_scalar_texture", value, state, tag, coordinate,
                          [](Color c) { return (c.r + c.g + c.b) / 3; });
}

int mi_lookup_vector_texture(Vector3* value, RenderState* state, Tag tag, Vector3* coordinate) {
    // Red, green and blue become x, y and z with their values unchanged, and alpha is dropped.
    return lookup_texture("mi_lookup_vector_texture", value, state, tag, coordinate, [](Color c) {
        return Vector3{c.r, c.g, c.b};
    });
}

int mi_texture_info(Tag tag, int* width, int* height, void** parameters) {
    record_call("mi_texture_info", nullptr, tag);
    Host* host = host_or_null();
    if (!host) return 0;
    if (Texture* texture = host->texture(tag)) {
        if (width) *width = texture->image.width();
        if (height) *height = texture->image.height();
        if (parameters) *parameters = nullptr;
        return 1;
    }
    if (ShaderInstance* shader = host->instance(tag)) {
        // A shader texture has no size; its parameters are handed out.
        if (width) *width = 0;
        if (height) *height = 0;
        if (parameters) *parameters = shader->parameters();
    }
    return 0;
}

int mi_tri_vectors(RenderState* state, int which, int space, Vector3** a, Vector3** b,
                   Vector3** c) {
    record_call("mi_tri_vectors", state, static_cast<char>(which), space);
    // Outputs are cleared before any check, so each early return leaves null pointers rather than
    // old ones.
    if (a) *a = nullptr;
    if (b) *b = nullptr;
    if (c) *c = nullptr;
    Host* host = host_or_null();
    // renderer_data must hold the HitData of the current hit; its object index is checked against
    // the scene before use.
    const auto* data = state ? static_cast<const HitData*>(state->renderer_data) : nullptr;
    if (!host || !data || data->object < 0 ||
        data->object >= static_cast<int>(host->objects.size()))
        return 0;
    Mesh& mesh = host->objects[data->object]->mesh;
    const auto& triangle = mesh.triangles[data->primitive];
    std::vector<Vector3>* source = nullptr;
    // 'p' selects the vertex positions and 't' the texture space numbered by space. Other letters,
    // or a space out of range, leave source null and return 0.
    if (which == 'p') source = &mesh.positions;
    if (which == 't' && space >= 0 && space < static_cast<int>(mesh.spaces.size()))
        source = &mesh.spaces[space];
    if (!source) return 0;
    // The pointers lead into the mesh itself, not to copies. Writing through them changes the
    // scene, and they last only as long as the vector is not resized.
    if (a) *a = &(*source)[triangle[0]];
    if (b) *b = &(*source)[triangle[1]];
    if (c) *c = &(*source)[triangle[2]];
    return 1;
}

// ---- frame buffers ----

int mi_img_get_color(FrameBuffer buffer, Color* color, int x, int y) {
    return get_pixel(buffer, BufferKind::color, colors, color, x, y);
}
int mi_img_put_color(FrameBuffer buffer, Color* color, int x, int y) {
    // The null test has to come first, because put_pixel takes the colour by reference.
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

// ---- transforms: internal space is camera space ----

#define SPACE_FUNCTION(name, kind, transform)                                                      \
    void name(RenderState* state, Vector3* out, Vector3* in) {                                     \
        (void)state;                                                                               \
        const Vector3 value = *in;                                                                 \
        *out = (transform).kind(value);                                                            \
    }
// The camera functions use the identity because internal space is camera space. The input is
// copied before the output is written, so in and out may be the same vector.
SPACE_FUNCTION(mi_point_to_camera, point, Transform{})
SPACE_FUNCTION(mi_point_from_camera, point, Transform{})
SPACE_FUNCTION(mi_point_to_world, point, to_world())
SPACE_FUNCTION(mi_point_to_object, point, to_object(state))
SPACE_FUNCTION(mi_point_from_object, point, from_object(state))
SPACE_FUNCTION(mi_vector_to_camera, vector, Transform{})
SPACE_FUNCTION(mi_vector_from_camera, vector, Transform{})
SPACE_FUNCTION(mi_vector_to_world, vector, to_world())
SPACE_FUNCTION(mi_vector_from_object, vector, from_object(state))
SPACE_FUNCTION(mi_point_from_world, point, from_world())
SPACE_FUNCTION(mi_vector_to_object, vector, to_object(state))
SPACE_FUNCTION(mi_vector_from_world, vector, from_world())

void mi_point_transform(Vector3* out, Vector3* in, const float* matrix) {
    // Copied first so that out and in may point to the same vector, as in the space functions
    // above.
    const Vector3 value = *in;
    *out = matrix_of(matrix).point(value);
}
void mi_vector_transform(Vector3* out, Vector3* in, const float* matrix) {
    const Vector3 value = *in;
    *out = matrix_of(matrix).vector(value);
}

// ---- matrices ----

void mi_matrix_ident(float* matrix) {
    const Transform identity;
    std::memcpy(matrix, identity.m, sizeof identity.m);
}
int mi_matrix_invert(float* out, const float* in) {
    Transform inverse;
    // matrix_of copies the input first, so out and in may be the same array. The result is written
    // even when inversion fails, so callers need to check for 0 before using it.
    const bool ok = invert(matrix_of(in), inverse);
    std::memcpy(out, inverse.m, sizeof inverse.m);
    return ok ? 1 : 0;
}
void mi_matrix_prod(float* out, const float* a, const float* b) {
    // The whole product is finished before anything is copied out, so out may be the same array as
    // a or b. A null operand acts as the identity.
    const Transform product = matrix_of(a) * matrix_of(b);
    std::memcpy(out, product.m, sizeof product.m);
}
void mi_matrix_rotate(float* matrix, Real x, Real y, Real z) {
    // The angles arrive in radians while rotation_degrees takes degrees, so pi / 2 is passed on as
    // 90.
    const double to_degrees = 180.0 / M_PI;
    const Transform r =
        rotation_degrees({static_cast<float>(x * to_degrees), static_cast<float>(y * to_degrees),
                          static_cast<float>(z * to_degrees)});
    std::memcpy(matrix, r.m, sizeof r.m);
}

#if SHADER_INTERFACE_NEWER
// ---- noise ----

double mi_noise_1d(double x) {
    // One and two-dimensional noise are slices through the three-dimensional noise, with the
    // missing coordinates held at the fixed offsets.
    return noise_in_unit(x, off_y, off_z);
}
double mi_noise_2d(double x, double y) {
    return noise_in_unit(x, y, off_z);
}
double mi_noise_3d(Vector3* p) {
    return noise_in_unit(p->x, p->y, p->z);
}
double mi_unoise_1d(double x) {
    return unoise_in_unit(x, off_y, off_z);
}
double mi_unoise_2d(double x, double y) {
    return unoise_in_unit(x, y, off_z);
}
double mi_unoise_3d(Vector3* p) {
    return unoise_in_unit(p->x, p->y, p->z);
}

// Defines three functions that return the noise value and estimate its slope along each axis by a
// forward difference. Each requested axis costs one more evaluation, and null outputs are skipped.
// The slope is that of the clamped function, so it is 0 where both samples are clamped to the same
// limit.
#define NOISE_GRADIENTS(prefix, f)                                                                 \
    double prefix##_1d_grad(double x, float* gx) {                                                 \
        const double v = f(x, off_y, off_z);                                                       \
        if (gx) *gx = static_cast<float>((f(x + step, off_y, off_z) - v) / step);                  \
        return v;                                                                                  \
    }                                                                                              \
    double prefix##_2d_grad(double x, double y, float* gx, float* gy) {                            \
        const double v = f(x, y, off_z);                                                           \
        if (gx) *gx = static_cast<float>((f(x + step, y, off_z) - v) / step);                      \
        if (gy) *gy = static_cast<float>((f(x, y + step, off_z) - v) / step);                      \
        return v;                                                                                  \
    }                                                                                              \
    double prefix##_3d_grad(Vector3* p, Vector3* g) {                                              \
        const double v = f(p->x, p->y, p->z);                                                      \
        if (g)                                                                                     \
            *g = {static_cast<float>((f(p->x + step, p->y, p->z) - v) / step),                     \
                  static_cast<float>((f(p->x, p->y + step, p->z) - v) / step),                     \
                  static_cast<float>((f(p->x, p->y, p->z + step) - v) / step)};                    \
        return v;                                                                                  \
    }
NOISE_GRADIENTS(mi_noise, noise_in_unit)
NOISE_GRADIENTS(mi_unoise, unoise_in_unit)

#endif

Real mi_spline(Real t, int n, float* values) {
    return static_cast<Real>(catmull_rom(t, n, values));
}

#if SHADER_INTERFACE_NEWER

// ---- random numbers ----

double mi_drand48() {
    return thread_random().uniform();
}
double mi_erand48(unsigned short* state) {
    // The sequence lives in the caller's array, so it is independent of mi_srand48. A null state
    // gives 0.
    return state ? erand48_step(state) : 0.0;
}
void mi_srand48(long seed) {
    // Seeds the generator that mi_drand48 draws from. A negative seed wraps to a large unsigned
    // value, which is still a distinct seed.
    thread_random().seed(static_cast<uint64_t>(seed));
}

// ---- what the stand-in does not offer: honest refusals ----

int mi_start_preview(void*) {
    return 0;
}
int mi_preview_render_abort() {
    return 0;
}
int mi_register_preview_function(int, void*) {
    return 0;
}
int mi_ray_main(int, char**) {
    // Unlike the preview and image functions around it, this one also leaves a message, and its
    // non-zero return follows the convention of a main that failed.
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
#else
// ---- older generation: random numbers, samples, parameter evaluation ----

float mi_random() {
    return static_cast<float>(thread_random().uniform());
}
float mi_par_random(RenderState*) {
    return static_cast<float>(thread_random().uniform());
}
float mi_erandom(unsigned short* state) {
    return state ? static_cast<float>(erand48_step(state)) : 0.0f;
}
void mi_srandom(int seed) {
    thread_random().seed(static_cast<uint64_t>(seed));
}

// The raster position a point in internal space projects to.
void mi_point_to_raster(RenderState* state, Vector3* out, Vector3* in) {
    const CameraRecord* camera = state && state->camera ? state->camera : nullptr;
    const Vector3 p = *in;
    // The camera looks along negative z, so a point with z of 0 or more is not in front of it.
    // Such points get raster position 0, 0, and the division by -p.z below cannot hit zero.
    if (!camera || p.z >= 0) {
        *out = Vector3{0, 0, p.z};
        return;
    }
    const float scale = camera->focal_length / -p.z;
    // Adding 0.5 moves the optical axis to the middle of the image. With focal length and aperture
    // 1, a point at x 1 and z -2 has scale 0.5 and lands at 0.5 + 0.5 = 1 times x_resolution, the
    // right edge.
    out->x = (p.x * scale / camera->aperture + 0.5f) * camera->x_resolution;
    out->y = (p.y * scale * camera->aspect / camera->aperture + 0.5f) * camera->y_resolution;
    out->z = p.z;
}

const char* mi_shader_info(RenderState* state) {
    Host* host = host_or_null();
    ShaderInstance* s = host && state && state->current_shader
                            ? host->instance(state->current_shader->instance)
                            : nullptr;
    // The characters belong to the shader instance, so the caller must not free them and may use
    // them only while the instance keeps its name.
    return s ? s->shader.c_str() : nullptr;
}

int mi_instance_info(RenderState*, void** a, void** b, void** c, void** d) {
    // Every output given is cleared, so a shader that ignores the answer of 0 finds null rather
    // than a stray pointer.
    for (void** out : {a, b, c, d})
        if (out) *out = nullptr;
    return 0; // the stand-in keeps no instance data for shaders
}

int mi_sample(double* result, int* counter, RenderState* state, int dimension, int* count) {
    record_call("mi_sample", state, dimension, count ? *count : 1);
    const int wanted = count ? *count : 1;
    // Meant as a loop condition: the caller starts the counter at 0 and calls until 0 comes back.
    // A null count asks for a single sample.
    if (!counter || *counter >= wanted) return 0;
    // Stratified in the first dimension, random in the others.
    Random& random = thread_random();
    // The first dimension is cut into as many strata as there are samples. For the third of 4 the
    // counter is 2, and a random 0.5 gives 2.5 / 4 = 0.625. result needs room for dimension
    // doubles.
    for (int d = 0; d < dimension; ++d)
        result[d] = d == 0 ? (*counter + random.uniform()) / wanted : random.uniform();
    ++*counter;
    return 1;
}

namespace stand_in {
namespace {
// Results of evaluated parameters: a few per thread, since a shader may read several in a row.
struct alignas(16) EvaluatedValue {
    // Upper limit for the result of a shader attached to a parameter; a larger result type would
    // need a larger slot.
    unsigned char bytes[512];
};
// Being thread_local, the slots need no lock, and one thread cannot overwrite a value another is
// still reading.
thread_local EvaluatedValue evaluated[8];
thread_local int next_evaluated = 0;
} // namespace
} // namespace stand_in

void* mi_phen_eval(RenderState* state, void* parameter) {
    record_call("mi_phen_eval", state);
    Host* host = host_or_null();
    // Without a host or a current shader no attachment can be looked up, so the parameter's stored
    // value is handed back as it is.
    if (!host || !state || !state->current_shader) return parameter;
    ShaderInstance* owner = host->instance(state->current_shader->instance);
    if (!owner) return parameter;
    auto* base = static_cast<unsigned char*>(owner->parameters());
    const auto* at = static_cast<unsigned char*>(parameter);
    // Attachments are known by their offset in the owner's parameter block. A pointer outside that
    // block, such as a result of an earlier evaluation, has no offset and is returned unchanged.
    if (at < base || at >= base + owner->block->size()) return parameter;
    const size_t offset = static_cast<size_t>(at - base);
    for (const Attachment& a : owner->block->attachments()) {
        if (a.offset != offset) continue;
        ShaderInstance* attached = host->instance(a.shader);
        if (!attached) return parameter;
        // The slots are reused in turn, so a returned pointer holds its value for the next seven
        // evaluations on this thread and is overwritten by the eighth. The slot is claimed before
        // the call below, so a nested evaluation starts with the one after it.
        EvaluatedValue& slot = evaluated[next_evaluated++ % 8];
        // Clears what an earlier evaluation left, so parts the attached shader does not write read
        // as zero bytes.
        std::memset(slot.bytes, 0, sizeof slot.bytes);
        call_shader(*attached, slot.bytes, state);
        return slot.bytes;
    }
    return parameter;
}
#endif
