// VolWireMat and VolWireVol: a lattice of straight rods drawn inside a closed object, the
// container, shaded with the container's base material (vol_wire_records.h: its records).
#pragma once

#include "parameter_fields.h"
#include "records.h"
#include "wire_lattice.h"

struct VolWireParams {
    MaterialParams material;
    VOL_WIRE_FIELDS(DECLARE_FIELD)
};
