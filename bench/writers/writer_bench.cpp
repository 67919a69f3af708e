// One 2048 x 2048 frame written in every format and option, and the same pixels written by the
// well-known tool for each format in the same run; a table of megapixels per second and ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "image_writer.h"

namespace {

constexpr int side = 2048;
constexpr double megapixels = side * double(side) / 1e6;

struct Frame {
    std::vector<uint8_t> pixels, alpha;
    std::vector<uint16_t> pixels16, alpha16;
};

// Something like a render: a sky that changes by row, shaded disks, and a band of grain.
Frame make_frame() {
    Frame frame;
    frame.pixels.resize(size_t(side) * side * 3);
    frame.alpha.resize(size_t(side) * side);
    uint32_t noise = 1;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const size_t i = size_t(y) * side + x;
            uint8_t r = uint8_t(40 + y / 16), g = uint8_t(80 + y / 20), b = 200;
            uint8_t a = 0;
            for (int disk = 0; disk < 3; ++disk) {
                const int cx = 500 + 500 * disk, cy = 700 + 300 * disk, radius = 300 + 50 * disk;
                const int dx = x - cx, dy = y - cy;
                if (dx * dx + dy * dy < radius * radius) {
                    r = uint8_t(128 + dx * 127 / radius);
                    g = uint8_t(128 + dy * 127 / radius);
                    b = uint8_t(60 * disk);
                    a = 255;
                }
            }
            if (y > 1700 && y < 1900) {
                noise = noise * 1664525u + 1013904223u;
                r = uint8_t(r ^ (noise >> 28));
                g = uint8_t(g ^ (noise >> 24 & 15));
            }
            frame.pixels[3 * i] = r, frame.pixels[3 * i + 1] = g, frame.pixels[3 * i + 2] = b;
            frame.alpha[i] = a;
        }
    }
    for (uint8_t v : frame.pixels)
        frame.pixels16.push_back(uint16_t(v * 257));
    for (uint8_t v : frame.alpha)
        frame.alpha16.push_back(uint16_t(v * 257));
    return frame;
}

const Frame& frame() {
    static const Frame made = make_frame();
    return made;
}

std::string folder() {
    static const std::string made = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "writer-bench-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern;
    }();
    return made;
}

void write_bytes(const std::string& path, const std::string& head, const uint8_t* data,
                 size_t size) {
    std::ofstream out(path, std::ios::binary);
    out << head;
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// The frame in the forms the tools read: 8-bit and 16-bit pixmaps, an RGBA arbitrary map, raw
// RGB, and plain and RGBA TIFF files for tiffcp.
void prepare_tool_inputs() {
    const Frame& f = frame();
    const std::string size = std::to_string(side) + " " + std::to_string(side);
    write_bytes(folder() + "/in.ppm", "P6\n" + size + "\n255\n", f.pixels.data(), f.pixels.size());
    std::vector<uint8_t> wide;
    for (uint16_t v : f.pixels16)
        wide.insert(wide.end(), {uint8_t(v >> 8), uint8_t(v)});
    write_bytes(folder() + "/in16.ppm", "P6\n" + size + "\n65535\n", wide.data(), wide.size());
    std::vector<uint8_t> rgba;
    for (size_t i = 0; i < f.alpha.size(); ++i)
        rgba.insert(rgba.end(),
                    {f.pixels[3 * i], f.pixels[3 * i + 1], f.pixels[3 * i + 2], f.alpha[i]});
    write_bytes(folder() + "/in.pam",
                "P7\nWIDTH " + std::to_string(side) + "\nHEIGHT " + std::to_string(side) +
                    "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                rgba.data(), rgba.size());
    write_bytes(folder() + "/in.rgb", "", f.pixels.data(), f.pixels.size());
    write_tiff_image((folder() + "/in.tif").c_str(), "", 1.0f, f.pixels.data(), 3, nullptr, 1, side,
                     side, 0, 0, 0);
    write_tiff_image((folder() + "/in_alpha.tif").c_str(), "", 1.0f, f.pixels.data(), 3,
                     f.alpha.data(), 1, side, side, 0, 0, 0);
}

struct Entry {
    const char* format;  // the row of the table
    const char* variant; // option and alpha
    ImageWriter writer;
    const char* extension;
    bool wide, alpha;
    int option;
    const char* tool; // the tool's command line; IN and OUT stand for the folder's files
};

const Entry entries[] = {
    {"PIC", "plain", write_pic_image, ".pic", false, false, 0, nullptr},
    {"PIC", "run-length", write_pic_image, ".pic", false, false, 1, nullptr},
    {"PIC", "run-length, alpha", write_pic_image, ".pic", false, true, 1, nullptr},
    {"TGA", "plain", write_tga_image, ".tga", false, false, 0,
     "convert {d}/in.ppm -compress None {d}/out.tga"},
    {"TGA", "run-length", write_tga_image, ".tga", false, false, 1,
     "ppmtotga -rgb {d}/in.ppm > {d}/out.tga"},
    {"TGA", "run-length, alpha", write_tga_image, ".tga", false, true, 1,
     "convert {d}/in.pam -compress RLE {d}/out.tga"},
    {"TIFF", "plain", write_tiff_image, ".tif", false, false, 0,
     "tiffcp -c none -r 4294967295 {d}/in.tif {d}/out.tif"},
    {"TIFF", "PackBits", write_tiff_image, ".tif", false, false, 1,
     "tiffcp -c packbits -r 4294967295 {d}/in.tif {d}/out.tif"},
    {"TIFF", "PackBits, alpha", write_tiff_image, ".tif", false, true, 1,
     "tiffcp -c packbits -r 4294967295 {d}/in_alpha.tif {d}/out.tif"},
    {"JPEG", "quality 50", write_jpeg_image, ".jpg", false, false, 50,
     "cjpeg -quality 50 -baseline -outfile {d}/out.jpg {d}/in.ppm"},
    {"JPEG", "quality 75", write_jpeg_image, ".jpg", false, false, 75,
     "cjpeg -quality 75 -baseline -outfile {d}/out.jpg {d}/in.ppm"},
    {"JPEG", "quality 95", write_jpeg_image, ".jpg", false, false, 95,
     "cjpeg -quality 95 -baseline -outfile {d}/out.jpg {d}/in.ppm"},
    {"YUV", "4:2:2", write_yuv_image, ".yuv", false, false, 0,
     "ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 2048x2048 -i {d}/in.rgb -pix_fmt uyvy422 "
     "-f rawvideo {d}/out.yuv"},
    {"BMP", "24-bit", write_bmp_image, ".bmp", false, false, 0,
     "ppmtobmp {d}/in.ppm > {d}/out.bmp"},
    {"SGI", "verbatim", write_sgi_image, ".sgi", false, false, 0,
     "pnmtosgi -verbatim {d}/in.ppm > {d}/out.sgi"},
    {"SGI", "run-length", write_sgi_image, ".sgi", false, false, 1,
     "pnmtosgi -rle {d}/in.ppm > {d}/out.sgi"},
    {"SGI", "run-length, alpha", write_sgi_image, ".sgi", false, true, 1,
     "convert {d}/in.pam -compress RLE sgi:{d}/out.sgi"},
    {"SGI 16-bit", "verbatim", write_sgi16_image, ".sgi", true, false, 0,
     "convert {d}/in16.ppm -depth 16 -compress None sgi:{d}/out.sgi"},
    {"SGI 16-bit", "run-length", write_sgi16_image, ".sgi", true, false, 1,
     "convert {d}/in16.ppm -depth 16 -compress RLE sgi:{d}/out.sgi"},
};

std::string expand(std::string command) {
    for (size_t at; (at = command.find("{d}")) != std::string::npos;)
        command.replace(at, 3, folder());
    return command;
}

void ours(benchmark::State& state, const Entry* entry) {
    const Frame& f = frame();
    const std::string path = folder() + "/ours" + entry->extension;
    const void* pixels = entry->wide ? (const void*)f.pixels16.data() : f.pixels.data();
    const void* alpha = !entry->alpha ? nullptr
                        : entry->wide ? (const void*)f.alpha16.data()
                                      : (const void*)f.alpha.data();
    for (auto _ : state) {
        if (entry->writer(path.c_str(), "bench", 1.0f, pixels, 3, alpha, 1, side, side,
                          entry->option, 0, 0) != 1)
            state.SkipWithError("the writer failed");
    }
    state.counters["MP/s"] =
        benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
}

void tool(benchmark::State& state, const Entry* entry) {
    const std::string command = expand(entry->tool) + " 2>/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("the tool failed");
    }
    state.counters["MP/s"] =
        benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
}

// Keeps every run's rate for the table at the end.
class TableReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto found = run.counters.find("MP/s");
            if (!run.error_occurred && found != run.counters.end())
                rates[run.run_name.function_name] = found->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

std::string name_of(const char* side_name, const Entry& entry) {
    return std::string(side_name) + "/" + entry.format + " " + entry.variant;
}

} // namespace

int main(int argc, char** argv) {
    prepare_tool_inputs();
    for (const Entry& entry : entries) {
        benchmark::RegisterBenchmark(name_of("ours", entry).c_str(), ours, &entry)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(0.3);
        if (entry.tool != nullptr)
            benchmark::RegisterBenchmark(name_of("tool", entry).c_str(), tool, &entry)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(0.3);
    }
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-30s %12s  %-16s %12s %8s\n", "format and option", "ours MP/s", "tool",
                "tool MP/s", "ratio");
    for (const Entry& entry : entries) {
        const std::string row = std::string(entry.format) + " " + entry.variant;
        const auto mine = reporter.rates.find(name_of("ours", entry));
        const auto theirs = reporter.rates.find(name_of("tool", entry));
        const std::string tool_name =
            entry.tool ? std::string(entry.tool).substr(0, std::string(entry.tool).find(' '))
                       : "(none)";
        if (mine == reporter.rates.end()) continue;
        if (theirs == reporter.rates.end()) {
            std::printf("%-30s %12.1f  %-16s %12s %8s\n", row.c_str(), mine->second,
                        tool_name.c_str(), "-", "-");
            continue;
        }
        std::printf("%-30s %12.1f  %-16s %12.1f %7.2fx\n", row.c_str(), mine->second,
                    tool_name.c_str(), theirs->second, mine->second / theirs->second);
    }
    std::filesystem::remove_all(folder());
    benchmark::Shutdown();
    return 0;
}
