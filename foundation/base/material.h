// The base material: its pipeline steps, the base material shaders and their internal pieces.
#pragma once

#include "export.h"
#include "records.h"

SHADER_EXPORT int mi_mtl_is_casting_shadow(RenderState* state, MaterialParams* block);
SHADER_EXPORT void mi_mtl_refraction_index(RenderState* state, MaterialParams* block, float* ior_in,
                                           float* ior_out);
SHADER_EXPORT void mi_mtl_textures(RenderState* state, MaterialParams* copy, MaterialParams* block,
                                   Vector3* normal, float* normal_dot_dir);
SHADER_EXPORT int mi_mtl_compute_shadow(Color* result, MaterialParams* copy);
SHADER_EXPORT void mi_mtl_static_blur(RenderState* state, MaterialParams* copy);
SHADER_EXPORT void mi_mtl_illumination(Color* result, RenderState* state, MaterialParams* copy,
                                       MaterialParams* block, double ior_in, double ior_out);
SHADER_EXPORT void mi_mtl_reflection(Color* result, RenderState* state, MaterialParams* copy);
SHADER_EXPORT void mi_mtl_refraction(Color* result, RenderState* state, MaterialParams* copy,
                                     double ior_in, double ior_out);

SHADER_EXPORT int soft_material(Color* result, RenderState* state, MaterialParams* block);
SHADER_EXPORT int soft_material_photon(Color* result, RenderState* state, MaterialParams* block);
SHADER_EXPORT int soft_shadow(Color* result, RenderState* state, MaterialParams* block);
SHADER_EXPORT int soft_material_version();
SHADER_EXPORT int soft_material_photon_version();
SHADER_EXPORT int soft_shadow_version();

// The base material on a copy of the block made fully transparent and not reflecting (the block
// itself is never written); not for photon rays.
int soft_material_see_through(Color* result, RenderState* state, MaterialParams* block);
// Bump directions of bump types 0 to 5 for the base texture step; 0 when there are none.
int mtl_bump_basis(RenderState* state, int bump_type, int space, Vector3* u_direction,
                   Vector3* v_direction);
// Diffuse-weighted irradiance divided by pi, added to the result.
void mtl_add_irradiance(Color* result, RenderState* state, MaterialParams* copy);
// Keeps a photon's scattering from creating energy.
void photon_energy_normalize(MaterialParams* copy);
