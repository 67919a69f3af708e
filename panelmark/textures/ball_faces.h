// The football's panels: the 12 pentagons and 20 hexagons of a truncated icosahedron, built from
// an icosahedron whose edges are cut near their thirds. Every face lists its vertices
// counter-clockwise seen from outside, so that V_i x V_(i+1) points out of the ball.
#pragma once

#include "basic_types.h"

constexpr int pentagon_count = 12, hexagon_count = 20;

struct BallFaces {
    Vector3 pentagons[pentagon_count][5];
    Vector3 hexagons[hexagon_count][6];
};

// Built once, on first use; constant afterwards.
const BallFaces& ball_faces();

// Where the unit direction n lies against a face: -1 when outside it, else the sine of its angle
// to the nearest edge's great circle.
double face_edge_sine(const Vector3* face, int count, const Vector3& n);
