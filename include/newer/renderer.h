// The renderer functions that newer-interface shaders call. In Panelmark, Stuffbox and Hairline
// these names are the library's own forwarders; in a host module they are the renderer itself.
#pragma once

#include "records.h"

// A renderer lock; furVol keeps two per instance.
typedef void* RendererLock;

#ifdef RENDERER_HOST_MODULE
#define RENDERER_FUNCTION extern "C" __attribute__((visibility("default")))
#else
#define RENDERER_FUNCTION extern "C"
#endif

// Parameter blocks of the base shaders the table names (foundation/base/).
struct DisplaceParams;
struct StaticBlurParams;
struct EnvSphereParams;
struct FogParams;
struct LayeredFogParams;
struct DofParams;

#define PLAIN(result, name, ...) RENDERER_FUNCTION result name(__VA_ARGS__);
#define NO_PARAMS(result, name) RENDERER_FUNCTION result name();
#define MESSAGE(name)                                                                              \
    RENDERER_FUNCTION void name(const char* format, ...) __attribute__((format(printf, 1, 2)));
#include "renderer_functions.def"
#undef PLAIN
#undef NO_PARAMS
#undef MESSAGE

// Names the base library of the host provides besides those the binding forwards.
RENDERER_FUNCTION double mi_blong_specular(double exponent, RenderState* state, Vector3* dir);

// The samples of the host's base lens.
RENDERER_FUNCTION int mi_sample(double* result, int* counter, RenderState* state, int dimension,
                                int* count);

// Photon and irradiance functions of the host, called by its base material.
RENDERER_FUNCTION int mi_compute_irradiance(Color* result, RenderState* state);
RENDERER_FUNCTION int mi_store_photon(Color* energy, RenderState* state);
RENDERER_FUNCTION int mi_choose_scatter_type(RenderState* state, double transparency,
                                             Color* diffuse, Color* glossy, Color* specular);
RENDERER_FUNCTION int mi_reflection_dir_specular(Vector3* direction, RenderState* state);
RENDERER_FUNCTION int mi_reflection_dir_diffuse(Vector3* direction, RenderState* state);
RENDERER_FUNCTION int mi_transmission_dir_specular(Vector3* direction, RenderState* state,
                                                   double ior_in, double ior_out);
RENDERER_FUNCTION int mi_transmission_dir_diffuse(Vector3* direction, RenderState* state);
RENDERER_FUNCTION int mi_photon_reflection_specular(Color* energy, RenderState* state,
                                                    Vector3* direction);
RENDERER_FUNCTION int mi_photon_reflection_diffuse(Color* energy, RenderState* state,
                                                   Vector3* direction);
RENDERER_FUNCTION int mi_photon_transmission_specular(Color* energy, RenderState* state,
                                                      Vector3* direction);
RENDERER_FUNCTION int mi_photon_transmission_diffuse(Color* energy, RenderState* state,
                                                     Vector3* direction);
RENDERER_FUNCTION int mi_photon_transparent(Color* energy, RenderState* state);
