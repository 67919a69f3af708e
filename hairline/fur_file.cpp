// The fur file of an instance and frame.
#include "fur_records.h"

void read_fur_file(RenderState*, FurInstance*, const FurVolParams&) {}
