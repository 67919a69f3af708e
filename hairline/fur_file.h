// Fur files: one per furVol instance and frame, named like strand files.
#pragma once

#include <cstdio>
#include <string>

#include "fur_records.h"

// Reads an open fur file into an instance that holds no hairs yet: its hairs (the count on line 2
// bounds them), the per-hair arrays the texture choices need and the grid's cells. A file that
// ends early or holds a token that is not a number keeps the complete hairs before it; a segment
// count above 32767 stops reading there; a hair with a coordinate that is not finite is left out;
// each is reported once, naming the file. Out of memory the instance keeps no hairs and no grid.
void read_fur_stream(std::FILE* file, const std::string& path, FurInstance* instance,
                     const FurVolParams& copy);
