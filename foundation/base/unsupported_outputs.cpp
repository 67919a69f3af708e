// Output shaders that only report that they are not supported.
#include "renderer.h"
#include "unsupported_outputs.h"

// Neither argument is read, so null is acceptable for both; the 0 returned reports failure to the
// caller.
int out_raisedcosine(OutputState*, void*) {
    mi_error("%s", "out_raisedcosine shader not supported");
    return 0;
}
int out_underlay(OutputState*, void*) {
    mi_error("%s", "out_underlay shader not supported");
    return 0;
}
int out_overlay(OutputState*, void*) {
    mi_error("%s", "out_overlay shader not supported");
    return 0;
}

// The version functions answer 1 independently of the shaders, which fail only when run.
int out_raisedcosine_version() {
    return 1;
}
int out_underlay_version() {
    return 1;
}
int out_overlay_version() {
    return 1;
}
