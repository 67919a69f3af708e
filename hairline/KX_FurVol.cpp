// furVol: instances made at instance init from their fur files, built once by the first render
// call that reaches any of them, then drawn by the rendering.
#include "KX_FurVol.h"

#include "accessors.h"
#include "export.h"
#include "fur_build.h"
#include "start_up_line.h"

SHADER_EXPORT void furVol_init(RenderState* state, FurVolParams* params, int* init_request) {
    if (params == nullptr) {
        start_up_shader({"Hairline", volume_shaders_module, "1.10"}, init_request, true);
        return;
    }
    FurVolParams copy;
    copy_fur_vol_params(state, params, &copy);
    if (const char* field = fur_layer_beyond_code(copy)) {
        mi_warning("furVol: %s does not fit the skin sample's code (0 to 8, length_texture up to "
                   "%d); this fur is not drawn\n",
                   field, fur_longest_length_layer);
        return;
    }
    FurInstance* instance = new_fur_instance(state->volume_tag);
    if (!instance) return;
    instance->params = copy;
    instance->params.fur_file = nullptr;
    read_fur_file(state, instance, copy);
}

// With a block the instance's own exit, which frees it; without one the final exit.
SHADER_EXPORT void furVol_exit(RenderState* state, FurVolParams* params) {
    if (params == nullptr) {
        release_fur_instances();
        return;
    }
    if (state) {
        if (FurInstance* instance = find_fur_instance(0, state->volume_tag))
            release_fur_instance(instance);
    }
}

SHADER_EXPORT int furVol(Color* result, RenderState* state, FurVolParams* params) {
    FurCall call{};
    call.light_storage = copy_fur_vol_params(state, params, &call.copy);
    FurInstance* instance = find_fur_instance(0, state->volume_tag);
    if (!instance || !instance->cells) return 1;
    FurThreadRecord* record = fur_thread_record(instance, state);
    if (!record || record->mode == FUR_SAMPLING || record->mode == FUR_LIGHTING) return 1;
    call.result = result;
    call.state = state;
    call.origin = state->origin;
    call.end = state->point;
    call.state_copy = *state;
    call.instance = instance;
    call.record = record;
    build_pending_fur_instances(state, instance);
    return render_fur(call);
}
