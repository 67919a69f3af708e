// KX_Wire: a wire frame drawn on an object, lines at regular steps along its axes or along
// latitude and longitude of the sphere around its origin.
#pragma once

#include "parameter_fields.h"
#include "records.h"

// KX_Wire's own fields, in block order.
#define WIRE_FIELDS(X)                                                                             \
    X(int, latitude_lines)    /* sphere mode */                                                    \
    X(int, longitude_lines)                                                                        \
    X(int, x_lines)           /* axis mode: lines across the object's x, y, z axis */              \
    X(int, y_lines)                                                                                \
    X(int, z_lines)                                                                                \
    X(int, axis_lines)        /* non-zero: axis mode; 0: sphere mode */                            \
    X(int, unused_slot)       /* never read; keeps the next fields in their places */              \
    X(int, wire_all_colours)  /* the wire colour also replaces ambient and specular */             \
    X(int, wire_from_diffuse) /* the wire colour is the textured diffuse colour */                 \
    X(float, wire_amount)     /* weight of the wire colours at line value 1 */                     \
    X(float, surface_amount)  /* weight of the material's own colours */                           \
    X(float, line_spacing)    /* axis mode, object units; at least 0.0001 after instance init */   \
    X(float, line_width)      /* fraction of a cell; at least 0 after instance init */             \
    X(float, fall_start)      /* these four written by the instance init */                        \
    X(float, fall_end)                                                                             \
    X(float, rise_start)                                                                           \
    X(float, fall_width)                                                                           \
    X(int, latitude_count)    /* latitude cells from pole to pole */                               \
    X(int, longitude_count)   /* longitude cells around the axis */                                \
    X(Color, wire_color)

struct WireParams {
    MaterialParams material;
    WIRE_FIELDS(DECLARE_FIELD)
};

// What the instance init does to the block: the two clamps and the profile's four values.
void prepare_wire_profile(WireParams* params);
// The line value at position u in [0, 1) of a cell: 1 on the line, falling across its edge, 0
// between lines, rising into the next cell's line.
float line_profile(double u, const WireParams* params);
// Lines across one object axis at coordinate c, faded out where the normal component m lies along
// that axis.
float axis_line_value(float c, float m, const WireParams* params);
float latitude_line_value(Vector3 p, const WireParams* params);
float longitude_line_value(Vector3 p, const WireParams* params);
// The line value at object-space point p with unit object-space normal n, at most 1.
float wire_line_value(Vector3 p, Vector3 n, const WireParams* params);
