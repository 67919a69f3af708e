// The first step of every Panelmark texture: the placed (u, v) of the state's texture
// coordinate, or the failed-texture colour when the placement rejects the point.
#pragma once

#include <optional>

#include "renderer.h"

struct PlacedCoordinate {
    float u, v;
};

inline constexpr Color failed_texture_color{0, 0, 0, -1};

// Nothing, with the failed-texture colour in result, when the point lies outside the texture.
inline std::optional<PlacedCoordinate> place_texture(Color* result, RenderState* state,
                                                     TexturePlacement* placement) {
    float uv[2];
    if (!mi_remap_parameter(uv, &state->texture_coord, state, placement)) {
        *result = failed_texture_color;
        return std::nullopt;
    }
    return PlacedCoordinate{uv[0], uv[1]};
}

// The coordinate a texture is looked up at: the placed (u, v), the state's own third component.
inline Vector3 look_up_coordinate(const RenderState* state, PlacedCoordinate placed) {
    return Vector3{placed.u, placed.v, state->texture_coord.z};
}
