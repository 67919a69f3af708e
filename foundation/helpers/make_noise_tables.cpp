// Writes the noise table source: the entries the noise is defined by, and the rest drawn from a
// fixed-seed generator, so every build writes the same tables. Usage: make_noise_tables OUTPUT
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int period = 4096;

// The permutation's first and last sixteen entries.
const int permutation_head[16] = {106,  2117, 2282, 2348, 2848, 650,  2190, 3304,
                                  2619, 38,   2045, 3057, 1803, 2148, 2341, 3347};
const int permutation_tail[16] = {3817, 4025, 2370, 3161, 1157, 704,  1379, 892,
                                  1669, 1069, 3184, 1631, 2175, 3931, 903,  1573};

// Gradient rows whose values are fixed, as written (the compiler rounds them to floats).
struct FixedGradient {
    int entry;
    const char* components[4];
};
const FixedGradient fixed_gradients[] = {
    {0, {"-0.24807124", "-0.55860114", "-0.049682181", "-0.39496037"}},
    {1, {"-0.91909736", "-0.64189506", "0.93683594", "0.0096208043"}},
    {2, {"-0.64524597", "-0.99028903", "-0.52879661", "0.68140543"}},
    {3, {"0.97506678", "-0.5324111", "0.67410076", "-0.13527896"}},
    {4095, {"0.84852076", "0.37348703", "-0.46529368", "-0.97953171"}},
};

// splitmix64: small, well mixed and the same on every platform.
struct Generator {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, bound).
    uint64_t below(uint64_t bound) { return next() % bound; }
    // A multiple of 2^-23 in [-1, 1): exact as a float.
    float component() {
        return static_cast<float>(static_cast<int64_t>(next() >> 40) - (1 << 23)) / (1 << 23);
    }
};

std::vector<int> make_permutation(Generator& random) {
    std::vector<int> table(period, -1);
    std::vector<bool> used(period, false);
    for (int i = 0; i < 16; ++i) {
        table[i] = permutation_head[i];
        table[period - 16 + i] = permutation_tail[i];
    }
    for (int value : table) {
        if (value < 0) continue;
        if (used[value]) {
            std::fprintf(stderr, "make_noise_tables: fixed entry %d appears twice\n", value);
            return {};
        }
        used[value] = true;
    }
    // The values not fixed, shuffled (Fisher-Yates) into the free entries 16 to 4079.
    std::vector<int> rest;
    for (int value = 0; value < period; ++value)
        if (!used[value]) rest.push_back(value);
    for (size_t i = rest.size() - 1; i > 0; --i)
        std::swap(rest[i], rest[random.below(i + 1)]);
    for (size_t i = 0; i < rest.size(); ++i)
        table[16 + i] = rest[i];
    return table;
}

// Gradient rows as source text; vectors of length below 0.1 or above 1.9 are drawn again.
std::vector<std::string> make_gradients(Generator& random) {
    std::vector<std::string> rows(period);
    for (int entry = 0; entry < period; ++entry) {
        float c[4];
        double length;
        do {
            length = 0;
            for (float& component : c) {
                component = random.component();
                length += double(component) * component;
            }
            length = std::sqrt(length);
        } while (length < 0.1 || length > 1.9);
        char text[160];
        std::snprintf(text, sizeof text, "{%.9gf, %.9gf, %.9gf, %.9gf}", c[0], c[1], c[2], c[3]);
        rows[entry] = text;
    }
    for (const FixedGradient& fixed : fixed_gradients) {
        rows[fixed.entry] = std::string("{") + fixed.components[0] + "f, " + fixed.components[1] +
                            "f, " + fixed.components[2] + "f, " + fixed.components[3] + "f}";
    }
    return rows;
}

bool write_tables(const char* path, const std::vector<int>& permutation,
                  const std::vector<std::string>& gradients) {
    const std::string partial = std::string(path) + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "w");
    if (out == nullptr) {
        std::perror(partial.c_str());
        return false;
    }
    std::fprintf(out, "// Written by make_noise_tables at build time; do not edit.\n"
                      "#include \"noise_tables.h\"\n\n"
                      "const int32_t noise_permutation_table[noise_table_size] = {\n");
    for (int i = 0; i < 2 * period; ++i)
        std::fprintf(out, "%d,%s", permutation[i % period], i % 16 == 15 ? "\n" : " ");
    std::fprintf(out, "};\n\nconst NoiseGradient noise_gradient_table[noise_table_size] = {\n");
    for (int i = 0; i < 2 * period; ++i)
        std::fprintf(out, "%s,\n", gradients[i % period].c_str());
    std::fprintf(out, "};\n");
    const bool written = std::ferror(out) == 0;
    if (std::fclose(out) != 0 || !written || std::rename(partial.c_str(), path) != 0) {
        std::perror(path);
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_noise_tables OUTPUT\n");
        return 2;
    }
    Generator random{0x6e6f697365ULL};
    const std::vector<int> permutation = make_permutation(random);
    if (permutation.empty()) return 1;
    const std::vector<std::string> gradients = make_gradients(random);
    return write_tables(argv[1], permutation, gradients) ? 0 : 1;
}
