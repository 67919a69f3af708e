// ShowHide: every pixel whose label is in the list (or, inverted, is not) takes one colour.
#include "accessors.h"
#include "export.h"
#include "output_params.h"
#include "renderer.h"
#include "start_up_line.h"

namespace {

// Tests each pixel's label against a list and overwrites the colour buffer where the test
// succeeds, leaving other pixels as they are. The entry point rejects null arguments before the
// pass dereferences them, and a list without storage matches nothing.
bool label_listed(const ParamArray<int>& labels, unsigned label) {
    if (labels.storage == nullptr) return false;
    for (int k = 0; k < labels.count; ++k)
        if (static_cast<unsigned>(*array_element(labels, k)) == label) return true;
    return false;
}

void show_hide_pass(const OutputState& state, const ShowHideParams& params) {
    Color color = params.color;
    for (int y = 0; y < state.y_resolution; ++y) {
        for (int x = 0; x < state.x_resolution; ++x) {
            unsigned label = 0;
            // A failed read counts as label 0, so listing 0 also selects these pixels.
            if (!mi_img_get_label(state.label_buffer, &label, x, y)) label = 0;
            // With 3 listed, label 3 is painted when invert is 0 and kept when it is 1.
            if (label_listed(params.labels, label) != (params.invert != 0))
                mi_img_put_color(state.color_buffer, &color, x, y);
        }
    }
}

} // namespace

SHADER_EXPORT int ShowHide(OutputState* state, ShowHideParams* params) {
    print_start_up_line({"KX_ShowHide", output_shaders_module, "1.00"});
    if (state == nullptr || params == nullptr) return 0;
    show_hide_pass(*state, *params);
    return 1;
}
