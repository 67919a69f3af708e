// The older generation's parameter services: attached shaders evaluated, and what a shader may
// ask about itself.
#include <cstring>

#include "host.h"
#include "recording.h"
#include "renderer.h"

#if SHADER_INTERFACE_OLDER

using namespace stand_in;

const char* mi_shader_info(RenderState* state) {
    Host* host = current_host();
    ShaderInstance* s = host && state && state->current_shader
                            ? host->instance(state->current_shader->instance)
                            : nullptr;
    return s ? s->shader.c_str() : nullptr;
}

int mi_instance_info(RenderState*, void** a, void** b, void** c, void** d) {
    for (void** out : {a, b, c, d})
        if (out) *out = nullptr;
    return 0; // the stand-in keeps no instance data for shaders
}

namespace stand_in {
namespace {
// Results of evaluated parameters: a few per thread, since a shader may read several in a row.
struct alignas(16) EvaluatedValue {
    unsigned char bytes[512];
};
thread_local EvaluatedValue evaluated[8];
thread_local int next_evaluated = 0;
} // namespace
} // namespace stand_in

void* mi_phen_eval(RenderState* state, void* parameter) {
    record_call("mi_phen_eval", state);
    Host* host = current_host();
    if (!host || !state || !state->current_shader) return parameter;
    ShaderInstance* owner = host->instance(state->current_shader->instance);
    if (!owner) return parameter;
    auto* base = static_cast<unsigned char*>(owner->parameters());
    const auto* at = static_cast<unsigned char*>(parameter);
    if (at < base || at >= base + owner->block->size()) return parameter;
    const size_t offset = static_cast<size_t>(at - base);
    for (const Attachment& a : owner->block->attachments()) {
        if (a.offset != offset) continue;
        ShaderInstance* attached = host->instance(a.shader);
        if (!attached) return parameter;
        EvaluatedValue& slot = evaluated[next_evaluated++ % 8];
        std::memset(slot.bytes, 0, sizeof slot.bytes);
        call_shader(*attached, slot.bytes, state);
        return slot.bytes;
    }
    return parameter;
}
#endif
