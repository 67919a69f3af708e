// Strand files from outside: whatever the bytes, the reader ends with whole strands of finite
// points.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_messages.h"
#include "strand_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (file == nullptr)
        return 0; // fmemopen refuses an empty buffer
    for (const FileStrand& strand : read_strand_stream(file, "fuzzed.1.kxh")) {
        if (strand.points.empty())
            std::abort();
        for (const Vector3& p : strand.points)
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                std::abort();
    }
    std::fclose(file);
    return 0;
}
