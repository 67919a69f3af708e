// linktab.ini lines and names from outside: the input is a line, a line feed and a name. A match
// gives a name with '/' separators that ends with what followed the old prefix.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_messages.h"
#include "strand_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t split = input.find('\n');
    std::string_view line = input.substr(0, split);
    std::string_view name = split == std::string_view::npos ? "" : input.substr(split + 1);
    std::string mapped = "untouched";
    if (match_linktab_line(line, name, mapped)) {
        if (mapped.find('\\') != std::string::npos)
            std::abort();
    } else if (mapped != "untouched") {
        std::abort();
    }
    std::string stripped(name);
    strip_frame_suffix(stripped);
    if (stripped.size() > name.size() || name.substr(0, stripped.size()) != stripped)
        std::abort();
    return 0;
}
