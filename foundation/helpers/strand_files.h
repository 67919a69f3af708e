// Strand files: their names (one parameter value names one file per frame, mapped through the
// site's linktab.ini) and their contents.
#pragma once

#include "basic_types.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Every '/' of the text becomes a backslash.
void to_backslashes(std::string& text);

// Applies one linktab.ini line ("new-prefix old-prefix") to a name. When the name begins with
// the line's old prefix ('/' and '\' alike), writes the mapped name into out, with '/' as the
// separator, and returns true; otherwise leaves out as it is.
bool match_linktab_line(std::string_view line, std::string_view name, std::string& out);

// Cuts up to two trailing dot-suffixes from the last component of the name.
void strip_frame_suffix(std::string& name);

// The name mapped by the first matching line of $SI_LOCATION/linktab.ini, or the text as it is.
std::string map_through_linktab(const std::string& text);

// The strand file of a frame: the mapped name without its suffixes, then ".<frame>.kxh".
std::string strand_file_name(const std::string& text, int frame);

// One strand as the file gives it: the root first, consecutive points joined by segments.
struct FileStrand {
    std::vector<Vector3> points;
};

// The strands of a strand file. A missing file gives none and no message; a file that ends early
// or holds a token that is not a number keeps the complete strands before it; a strand with a
// coordinate that is not finite is left out. Each of these is reported naming file and strand.
std::vector<FileStrand> read_strand_points(const std::string& name);
std::vector<FileStrand> read_strand_stream(std::FILE* file, const std::string& name);
