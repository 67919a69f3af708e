// The photon and irradiance functions. The stand-in keeps no photon map: irradiance is black, a
// stored photon is dropped, every photon is absorbed and none is sent on.
#include "host.h"
#include "recording.h"
#include "renderer.h"

using stand_in::Real;
using stand_in::record_call;

int mi_compute_irradiance(Color* result, RenderState* state) {
    record_call("mi_compute_irradiance", state);
    *result = {0, 0, 0, 0};
    return 1;
}

int mi_store_photon(Color*, RenderState* state) {
    record_call("mi_store_photon", state);
    return 0;
}

int mi_choose_scatter_type(RenderState* state, Real transparency, Color*, Color*, Color*) {
    record_call("mi_choose_scatter_type", state, transparency);
    return 0; // absorbed
}

int mi_reflection_dir_specular(Vector3*, RenderState* state) {
    record_call("mi_reflection_dir_specular", state);
    return 0;
}
int mi_reflection_dir_diffuse(Vector3*, RenderState* state) {
    record_call("mi_reflection_dir_diffuse", state);
    return 0;
}
int mi_transmission_dir_specular(Vector3*, RenderState* state, Real ior_in, Real ior_out) {
    record_call("mi_transmission_dir_specular", state, ior_in, ior_out);
    return 0;
}
int mi_transmission_dir_diffuse(Vector3*, RenderState* state) {
    record_call("mi_transmission_dir_diffuse", state);
    return 0;
}

int mi_photon_reflection_specular(Color*, RenderState* state, Vector3*) {
    record_call("mi_photon_reflection_specular", state);
    return 0;
}
int mi_photon_reflection_diffuse(Color*, RenderState* state, Vector3*) {
    record_call("mi_photon_reflection_diffuse", state);
    return 0;
}
int mi_photon_transmission_specular(Color*, RenderState* state, Vector3*) {
    record_call("mi_photon_transmission_specular", state);
    return 0;
}
int mi_photon_transmission_diffuse(Color*, RenderState* state, Vector3*) {
    record_call("mi_photon_transmission_diffuse", state);
    return 0;
}
int mi_photon_transparent(Color*, RenderState* state) {
    record_call("mi_photon_transparent", state);
    return 0;
}
