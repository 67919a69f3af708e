// Writes a strand file: a tuft of curved hairs (tuft_strands.h).
//   make_tuft FILE [STRANDS [SEGMENTS]]
// The file appears whole or not at all.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tuft_strands.h"

namespace {

// Writes a tuft of hairs to FILE.partial and renames it to FILE once the write and the close have
// both succeeded; a failure after the opening removes the partial file.
bool read_count(const char* text, long lowest, long highest, long& count) {
    char* end = nullptr;
    count = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && count >= lowest && count <= highest;
}

} // namespace

int main(int argc, char** argv) {
    long strands = 150, segments = 8;
    // A count is read only if argc shows that it was given; otherwise its default stays.
    if (argc < 2 || argc > 4 || (argc > 2 && !read_count(argv[2], 1, 10000000, strands)) ||
        (argc > 3 && !read_count(argv[3], 1, 1000, segments))) {
        std::fprintf(stderr,
                     "usage: make_tuft FILE [STRANDS (1..10000000) [SEGMENTS (1..1000)]]\n");
        return 2;
    }
    const std::string path = argv[1];
    const std::string partial = path + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "w");
    if (!out) {
        std::perror(partial.c_str());
        return 1;
    }
    const bool written = tuft::write_tuft(out, strands, segments);
    // fclose stands first in the test so that the file is closed even after a failed write. It can
    // fail by itself, when buffered text cannot be stored.
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "%s: could not be written\n", partial.c_str());
        std::remove(partial.c_str());
        return 1;
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        std::perror(path.c_str());
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
