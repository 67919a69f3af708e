// Prints every forwarded name, one a line, in the order of the table.
#include <cstdio>

#include "renderer.h"

int main() {
    const char* const names[] = {
#define PLAIN(result, name, ...) #name,
#define NO_PARAMS(result, name) #name,
#define MESSAGE(name) #name,
#define CODED_MESSAGE(name) #name,
#define QUERY(name) #name,
#include "renderer_functions.def"
    };
    static_assert(sizeof names / sizeof names[0] == 385, "385 forwarded names");
    for (const char* name : names)
        std::puts(name);
}
