// One 2048 x 2048 frame written in every format and option, beside the usual tool for each
// format on the same pixels and a plain write() of the same bytes from memory, as rows of the
// bench table. Like with like:
// - a tool's time is net of its start-up: the same command on a 16 x 16 frame is subtracted;
// - both sides' files are read back by an independent program (idiff) and must hold the same
//   pixels, and run-length rows must compare run-length files with each other;
// - every time is the median of rounds in which all measurements take their turn;
// - the files go to a memory-backed folder where there is one (/dev/shm), so that the disk's
//   own delays do not hide the writers' cost.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

#include "bench_table.h"
#include "image_writer.h"

namespace {

// The full frame holds 2048 * 2048 * 3 = 12,582,912 colour bytes and the tiny one 768, so a tool's
// run on the tiny frame is almost purely start-up.
constexpr int side = 2048, tiny_side = 16;
// An odd number of rounds has a single middle value.
constexpr int rounds = 11;

// One picture in every form the writers take: three values per pixel in pixels, one in alpha, and
// four in rgba with the alpha in place. The 16-bit vectors hold the same picture widened, so all
// forms must be filled from the same source.
struct Frame {
    int side;
    std::vector<uint8_t> pixels, alpha, rgba;
    std::vector<uint16_t> pixels16, alpha16, rgba16;
};

// Something like a render: a sky that changes by row, shaded disks, and a band of grain.
Frame make_frame(int n) {
    // Sets the side and leaves the six vectors empty. The two 8-bit planes are then sized for
    // indexed writes, while the others grow by push_back.
    Frame frame{n, {}, {}, {}, {}, {}, {}};
    frame.pixels.resize(size_t(n) * n * 3);
    frame.alpha.resize(size_t(n) * n);
    // A fixed seed makes the grain, and so the file sizes, the same on every run.
    uint32_t noise = 1;
    // Coordinates are scaled back to the 2048 picture, so a small frame shows the same scene
    // coarsely: with n = 16 the scale is 1/128 and x = 8 gives sx = 1024.
    const double scale = n / 2048.0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const size_t i = size_t(y) * n + x;
            const int sx = int(x / scale), sy = int(y / scale);
            // The sky depends on the row alone, so its pixels repeat along a row and give
            // run-length coding long runs. At sy = 2047 r is 40 + 127 = 167 and g is 80 + 102 =
            // 182, both within a byte.
            uint8_t r = uint8_t(40 + sy / 16), g = uint8_t(80 + sy / 20), b = 200;
            uint8_t a = 0;
            // Neighbouring disks overlap: their centres are about 583 apart and the first two
            // radii add up to 650. The later disk wins where they do.
            for (int disk = 0; disk < 3; ++disk) {
                const int cx = 500 + 500 * disk, cy = 700 + 300 * disk, radius = 300 + 50 * disk;
                const int dx = sx - cx, dy = sy - cy;
                if (dx * dx + dy * dy < radius * radius) {
                    // Inside the disk |dx| is less than the radius, so the quotient stays within
                    // -126 to 126 and r within 2 to 254; the same holds for g with dy. The cast
                    // therefore never wraps.
                    r = uint8_t(128 + dx * 127 / radius);
                    g = uint8_t(128 + dy * 127 / radius);
                    b = uint8_t(60 * disk);
                    a = 255;
                }
            }
            // The grain breaks up the runs in these rows. The tiny frame gets it too, in row 14,
            // where sy = 1792.
            if (sy > 1700 && sy < 1900) {
                // A linear congruential step; unsigned overflow wraps modulo 2^32, which the
                // generator relies on.
                noise = noise * 1664525u + 1013904223u;
                // The top four bits of the noise change only the low four bits of r, and the next
                // four bits those of g, so a value moves by at most 15. Blue and alpha are left
                // alone.
                r = uint8_t(r ^ (noise >> 28));
                g = uint8_t(g ^ (noise >> 24 & 15));
            }
            frame.pixels[3 * i] = r, frame.pixels[3 * i + 1] = g, frame.pixels[3 * i + 2] = b;
            frame.alpha[i] = a;
        }
    }
    // Multiplying by 257 repeats the byte in both halves and maps the full range exactly: 255
    // becomes 65535 and 128 becomes 32896 (0x8080).
    for (uint8_t v : frame.pixels)
        frame.pixels16.push_back(uint16_t(v * 257));
    for (uint8_t v : frame.alpha)
        frame.alpha16.push_back(uint16_t(v * 257));
    // Interleaves colour and alpha from the finished planes, so this has to come after both 16-bit
    // planes are filled. Pixel 2 takes colours 6 to 8 and alpha 2, and lands at rgba 8 to 11.
    for (size_t i = 0; i < frame.alpha.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            frame.rgba.push_back(frame.pixels[3 * i + c]);
            frame.rgba16.push_back(frame.pixels16[3 * i + c]);
        }
        frame.rgba.push_back(frame.alpha[i]);
        frame.rgba16.push_back(frame.alpha16[i]);
    }
    return frame;
}

std::string make_folder() {
    const std::filesystem::path base =
        access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "writer-bench-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place with a unique ending and creates the
    // folder, so it needs the string's writable buffer, and pattern holds the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("writer_bench: no folder for the files");
        std::exit(1);
    }
    return pattern;
}

// The folder is made on the first call and stays the same for the whole run, so every path built
// from it agrees. main deletes it at the end.
const std::string& folder() {
    static const std::string made = make_folder();
    return made;
}

// A file that cannot be opened gives an empty vector. storage_of and main treat too few bytes as
// "nothing to judge", not as an error.
std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Writes a text header followed by the raw data; an empty head leaves the data alone, as for the
// raw RGB file. Binary mode keeps the bytes from being translated.
void write_bytes(const std::string& path, const std::string& head, const uint8_t* data,
                 size_t size) {
    std::ofstream out(path, std::ios::binary);
    out << head;
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// The frame in the forms the tools read, named after its size: 8-bit and 16-bit pixmaps, an
// RGBA arbitrary map, raw RGB, and plain and RGBA TIFF files for tiffcp.
void prepare_tool_inputs(const Frame& f) {
    // The side is part of the file name, so the two frames' inputs lie side by side, as 2048in.ppm
    // and 16in.ppm. tool_command puts the same prefix in place of {d}, so the two must change
    // together.
    const std::string n = std::to_string(f.side), at = folder() + "/" + n;
    write_bytes(at + "in.ppm", "P6\n" + n + " " + n + "\n255\n", f.pixels.data(), f.pixels.size());
    std::vector<uint8_t> wide;
    // A pixmap with a maximum above 255 stores two bytes per value, the high byte first.
    for (uint16_t v : f.pixels16)
        wide.insert(wide.end(), {uint8_t(v >> 8), uint8_t(v)});
    write_bytes(at + "in16.ppm", "P6\n" + n + " " + n + "\n65535\n", wide.data(), wide.size());
    std::vector<uint8_t> rgba;
    for (size_t i = 0; i < f.alpha.size(); ++i)
        rgba.insert(rgba.end(),
                    {f.pixels[3 * i], f.pixels[3 * i + 1], f.pixels[3 * i + 2], f.alpha[i]});
    write_bytes(at + "in.pam",
                "P7\nWIDTH " + n + "\nHEIGHT " + n +
                    "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                rgba.data(), rgba.size());
    // This file carries no size or pixel format, which is why the ffmpeg command names both.
    write_bytes(at + "in.rgb", "", f.pixels.data(), f.pixels.size());
    // The TIFF inputs come from the writer under test, with option 0, so tiffcp's rows depend on
    // that writer working. The 3 is the step from one pixel to the next and the 1 the step between
    // alpha values.
    write_tiff_image((at + "in.tif").c_str(), "", 1.0f, f.pixels.data(), 3, nullptr, 1, f.side,
                     f.side, 0, 0, 0);
    write_tiff_image((at + "in_alpha.tif").c_str(), "", 1.0f, f.pixels.data(), 3, f.alpha.data(), 1,
                     f.side, f.side, 0, 0, 0);
}

// How a file stores its rows, for the run-length rows: both sides must make the same kind.
enum class Storage { any, plain, run_length };

// How the caller hands the frame over: r, g, b pixels with or without a plane of alpha values
// beside them, or r, g, b, a pixels with the alpha in place.
enum class Layout { rgb, alpha_plane, rgba };

// One row of the table: how to call our writer, which command makes the matching file, and what
// both files must have in common.
struct Entry {
    const char* format;  // the row of the table
    const char* variant; // option and alpha
    // Every format is called through this one signature, which lets write_ours serve all rows.
    ImageWriter writer;
    const char* extension;
    // Selects the 16-bit vectors of Frame. The writer takes untyped pointers, so a wrong value
    // here is not caught by the compiler.
    bool wide;
    Layout layout;
    // Handed to the writer unchanged. In this table it is 0 or 1 for plain or run-length storage,
    // and the quality for JPEG.
    int option;
    Storage storage;
    bool ceiling_goal; // uncompressed: within 0.9 of a plain write
    // The tool's command line: {d} the folder and the frame's side, {s} the side alone.
    const char* tool;
};

// The order here is the order of the printed rows. A null tool means that the row has no rival and
// is not checked against another file. Each command must write {d}out followed by the row's
// extension, because tool_output builds that path; tools that write to standard output are
// redirected there.
const Entry entries[] = {
    {"PIC", "plain", write_pic_image, ".pic", false, Layout::rgb, 0, Storage::any, true, nullptr},
    {"PIC", "plain, alpha", write_pic_image, ".pic", false, Layout::alpha_plane, 0, Storage::any,
     true, nullptr},
    {"PIC", "plain, RGBA", write_pic_image, ".pic", false, Layout::rgba, 0, Storage::any, true,
     nullptr},
    {"PIC", "run-length", write_pic_image, ".pic", false, Layout::rgb, 1, Storage::any, false,
     nullptr},
    {"PIC", "run-length, alpha", write_pic_image, ".pic", false, Layout::alpha_plane, 1,
     Storage::any, false, nullptr},
    {"TGA", "plain", write_tga_image, ".tga", false, Layout::rgb, 0, Storage::plain, true,
     "convert {d}in.ppm -compress None {d}out.tga"},
    {"TGA", "plain, alpha", write_tga_image, ".tga", false, Layout::alpha_plane, 0, Storage::plain,
     true, "convert {d}in.pam -compress None {d}out.tga"},
    {"TGA", "plain, RGBA", write_tga_image, ".tga", false, Layout::rgba, 0, Storage::plain, true,
     "convert {d}in.pam -compress None {d}out.tga"},
    {"TGA", "run-length", write_tga_image, ".tga", false, Layout::rgb, 1, Storage::run_length,
     false, "ppmtotga -rgb {d}in.ppm > {d}out.tga"},
    {"TGA", "run-length, alpha", write_tga_image, ".tga", false, Layout::alpha_plane, 1,
     Storage::run_length, false, "convert {d}in.pam -compress RLE {d}out.tga"},
    {"TIFF", "plain", write_tiff_image, ".tif", false, Layout::rgb, 0, Storage::plain, true,
     "tiffcp -c none -r 4294967295 {d}in.tif {d}out.tif"},
    {"TIFF", "plain, alpha", write_tiff_image, ".tif", false, Layout::alpha_plane, 0,
     Storage::plain, true, "tiffcp -c none -r 4294967295 {d}in_alpha.tif {d}out.tif"},
    {"TIFF", "plain, RGBA", write_tiff_image, ".tif", false, Layout::rgba, 0, Storage::plain, true,
     "tiffcp -c none -r 4294967295 {d}in_alpha.tif {d}out.tif"},
    {"TIFF", "PackBits", write_tiff_image, ".tif", false, Layout::rgb, 1, Storage::run_length,
     false, "tiffcp -c packbits -r 4294967295 {d}in.tif {d}out.tif"},
    {"TIFF", "PackBits, alpha", write_tiff_image, ".tif", false, Layout::alpha_plane, 1,
     Storage::run_length, false, "tiffcp -c packbits -r 4294967295 {d}in_alpha.tif {d}out.tif"},
    {"JPEG", "quality 50", write_jpeg_image, ".jpg", false, Layout::rgb, 50, Storage::any, false,
     "cjpeg -quality 50 -baseline -outfile {d}out.jpg {d}in.ppm"},
    {"JPEG", "quality 75", write_jpeg_image, ".jpg", false, Layout::rgb, 75, Storage::any, false,
     "cjpeg -quality 75 -baseline -outfile {d}out.jpg {d}in.ppm"},
    {"JPEG", "quality 95", write_jpeg_image, ".jpg", false, Layout::rgb, 95, Storage::any, false,
     "cjpeg -quality 95 -baseline -outfile {d}out.jpg {d}in.ppm"},
    {"YUV", "4:2:2", write_yuv_image, ".yuv", false, Layout::rgb, 0, Storage::any, false,
     "ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s {s}x{s} -i {d}in.rgb -pix_fmt uyvy422 "
     "-f rawvideo {d}out.yuv"},
    {"BMP", "24-bit", write_bmp_image, ".bmp", false, Layout::rgb, 0, Storage::any, true,
     "ppmtobmp {d}in.ppm > {d}out.bmp"},
    {"SGI", "verbatim", write_sgi_image, ".sgi", false, Layout::rgb, 0, Storage::plain, true,
     "pnmtosgi -verbatim {d}in.ppm > {d}out.sgi"},
    {"SGI", "verbatim, alpha", write_sgi_image, ".sgi", false, Layout::alpha_plane, 0,
     Storage::plain, true, "convert {d}in.pam -compress None sgi:{d}out.sgi"},
    {"SGI", "verbatim, RGBA", write_sgi_image, ".sgi", false, Layout::rgba, 0, Storage::plain, true,
     "convert {d}in.pam -compress None sgi:{d}out.sgi"},
    {"SGI", "run-length", write_sgi_image, ".sgi", false, Layout::rgb, 1, Storage::run_length,
     false, "pnmtosgi -rle {d}in.ppm > {d}out.sgi"},
    {"SGI", "run-length, alpha", write_sgi_image, ".sgi", false, Layout::alpha_plane, 1,
     Storage::run_length, false, "convert {d}in.pam -compress RLE sgi:{d}out.sgi"},
    {"SGI 16-bit", "verbatim", write_sgi16_image, ".sgi", true, Layout::rgb, 0, Storage::plain,
     true, "convert {d}in16.ppm -depth 16 -compress None sgi:{d}out.sgi"},
    {"SGI 16-bit", "verbatim, alpha", write_sgi16_image, ".sgi", true, Layout::alpha_plane, 0,
     Storage::plain, true, nullptr},
    {"SGI 16-bit", "verbatim, RGBA", write_sgi16_image, ".sgi", true, Layout::rgba, 0,
     Storage::plain, true, nullptr},
    {"SGI 16-bit", "run-length", write_sgi16_image, ".sgi", true, Layout::rgb, 1,
     Storage::run_length, false, "convert {d}in16.ppm -depth 16 -compress RLE sgi:{d}out.sgi"},
};

// Fills in the command for a frame of side n, so {d}in.ppm with n = 16 becomes the folder followed
// by /16in.ppm. Each loop searches again from the front until no mark is left. entry.tool must not
// be null. The tool's error output is dropped to keep it out of the bench output.
std::string tool_command(const Entry& entry, int n) {
    std::string command = entry.tool;
    const std::string at = folder() + "/" + std::to_string(n), size = std::to_string(n);
    for (size_t found; (found = command.find("{d}")) != std::string::npos;)
        command.replace(found, 3, at);
    for (size_t found; (found = command.find("{s}")) != std::string::npos;)
        command.replace(found, 3, size);
    return command + " 2>/dev/null";
}

std::string tool_output(const Entry& entry, int n) {
    return folder() + "/" + std::to_string(n) + "out" + entry.extension;
}

// The text up to the first space, for example cjpeg. Without a space, find returns npos and substr
// keeps the whole command.
std::string tool_name(const Entry& entry) {
    const std::string command = entry.tool;
    return command.substr(0, command.find(' '));
}

// Waits for the shell to finish and counts only exit status 0 as success. The shell's own start is
// part of the measured time, and goes away when the tiny frame's time is subtracted.
bool run_command(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Picks the pointers and steps for the row's layout and value width, and reports success only when
// the writer returns 1. main uses it both for the first, checked write and for the timed ones.
bool write_ours(const Entry& entry, const Frame& f, const std::string& path) {
    if (entry.layout == Layout::rgba) {
        const void* pixels = entry.wide ? (const void*)f.rgba16.data() : f.rgba.data();
        // The alpha starts at the fourth value and advances by 4 like the colours: pixel 2 has its
        // colours at 8 to 10 and its alpha at 11. The + 3 is applied before the cast, so for
        // 16-bit data it skips three values, not three bytes.
        const void* alpha = entry.wide ? (const void*)(f.rgba16.data() + 3) : f.rgba.data() + 3;
        return entry.writer(path.c_str(), "bench", 1.0f, pixels, 4, alpha, 4, f.side, f.side,
                            entry.option, 0, 0) == 1;
    }
    const void* pixels = entry.wide ? (const void*)f.pixels16.data() : f.pixels.data();
    // A null alpha pointer tells the writer that there is no alpha. The casts give both arms of
    // each choice the same type.
    const void* alpha = entry.layout == Layout::rgb ? nullptr
                        : entry.wide                ? (const void*)f.alpha16.data()
                                                    : (const void*)f.alpha.data();
    return entry.writer(path.c_str(), "bench", 1.0f, pixels, 3, alpha, 1, f.side, f.side,
                        entry.option, 0, 0) == 1;
}

// open, write, close: the least any writer of these bytes must do.
bool plain_write(const std::string& path, const std::vector<uint8_t>& bytes) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) return false;
    // A write that stores fewer bytes than asked counts as a failure.
    const bool written = ::write(descriptor, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    // close stands first in the condition so that the descriptor is closed even when the write
    // failed.
    return ::close(descriptor) == 0 && written;
}

// Reads from the file itself how its rows are stored. Storage::any means that it could not be
// told, because the file is too short, does not open or has another extension; check_files
// compares only rows that expect plain or run_length, so there it counts as a mismatch.
Storage storage_of(const Entry& entry, const std::string& path) {
    const std::vector<uint8_t> head = read_bytes(path);
    const std::string extension = entry.extension;
    if (extension == ".tga" && head.size() > 2)
        return head[2] == 10 ? Storage::run_length : Storage::plain;
    if (extension == ".sgi" && head.size() > 2)
        return head[2] == 1 ? Storage::run_length : Storage::plain;
    if (extension == ".tif") {
        // Keeps libtiff's warnings about either side's file out of the output.
        TIFFSetWarningHandler(nullptr);
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        if (tiff == nullptr) return Storage::any;
        uint16_t compression = 0;
        TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
        TIFFClose(tiff);
        // Any compression counts as run-length here. That is enough while PackBits is the only one
        // the table asks for; another kind would need a value of its own in Storage.
        return compression == COMPRESSION_NONE ? Storage::plain : Storage::run_length;
    }
    return Storage::any;
}

// What stands in the row's last column beside its goal: a failed check, or nothing.
std::string check_files(const Entry& entry, const std::string& ours, const std::string& theirs) {
    // Storage is compared first, since files with equal pixels may still have been made by
    // different amounts of work. An empty result means that the check passed.
    if (entry.storage != Storage::any &&
        (storage_of(entry, ours) != entry.storage || storage_of(entry, theirs) != entry.storage))
        return "other storage";
    // Raw YUV files have no header that a reader could size them by: compared byte for byte.
    if (std::string(entry.extension) == ".yuv")
        return read_bytes(ours) == read_bytes(theirs) ? "" : "other bytes";
    // With both thresholds at 0, any difference makes idiff exit with a non-zero status. So does a
    // file that it cannot read or a shell that cannot find idiff, and the row then shows the same
    // text.
    return run_command("idiff -q -fail 0 -warn 0 " + ours + " " + theirs + " >/dev/null 2>&1")
               ? ""
               : "other pixels";
}

// The results of one row. tool is already net of start-up, and plain is the bare write of the same
// bytes. check holds the text from check_files or "tool failed", which main compares literally in
// several places. Once failed is true it stays true.
struct Times {
    double ours = 0, tool = 0, plain = 0;
    std::string check;
    bool failed = false;
};

} // namespace

int main() {
    // Both frames live until main returns; the queued measurements hold a reference to the large
    // one.
    const Frame frame = make_frame(side), tiny = make_frame(tiny_side);
    prepare_tool_inputs(frame);
    prepare_tool_inputs(tiny);
    const size_t count = std::size(entries);
    // Sized once and never grown, because the measurements keep references to its elements; a
    // reallocation would leave those dangling. The same goes for our_bytes.
    std::vector<Times> times(count);
    std::vector<std::vector<uint8_t>> our_bytes(count);
    std::vector<std::function<void()>> work;
    for (size_t i = 0; i < count; ++i) {
        const Entry& entry = entries[i];
        Times& t = times[i];
        // A file of each row's own, so that every write replaces a file of its own size.
        const std::string ours = folder() + "/ours" + std::to_string(i) + entry.extension;
        if (!write_ours(entry, frame, ours)) {
            // Nothing is queued for this row and our_bytes[i] stays empty. The loop that hands out
            // the medians recognises the row by that.
            t.failed = true;
            continue;
        }
        our_bytes[i] = read_bytes(ours);
        if (entry.tool != nullptr) {
            // Runs the command once at each size before any timing, so that a missing tool is
            // found here and the output exists for the check. A failure at either size leaves the
            // tool out of the rounds.
            if (run_command(tool_command(entry, side)) &&
                run_command(tool_command(entry, tiny_side)))
                t.check = check_files(entry, ours, tool_output(entry, side));
            else
                t.check = "tool failed";
        }
        // ours is copied because it ends with this pass of the loop, while entry, t and frame
        // refer to objects that outlive the rounds. write_ours stands before the || so that it
        // runs in every round; the other way round, one failure would skip the later writes and
        // time nothing.
        work.push_back(
            [&entry, &t, ours, &frame] { t.failed = !write_ours(entry, frame, ours) || t.failed; });
        if (entry.tool != nullptr && t.check != "tool failed") {
            // The full run and the tiny run are separate measurements, in this order; their
            // difference is taken once both medians are known.
            work.push_back([&entry] { run_command(tool_command(entry, side)); });
            work.push_back([&entry] { run_command(tool_command(entry, tiny_side)); });
        }
        // i is captured by value, as the loop variable has moved on by the time this runs. The
        // bytes come from memory, so no reading is included in the time.
        work.push_back(
            [&, i] { plain_write(folder() + "/plain" + std::to_string(i), our_bytes[i]); });
    }
    std::fprintf(stderr, "writer_bench: %d rounds of %zu measurements in %s\n", rounds, work.size(),
                 folder().c_str());
    // The medians come back in the order of work, with nothing to say which row each belongs to.
    const std::vector<double> medians = bench_table::interleaved_medians(work, rounds);
    size_t next = 0;
    // Walks the rows again and takes medians in exactly the order in which they were queued: ours,
    // the tool's full and tiny runs if it was timed, then the plain write. A change to the
    // queueing has to be repeated here, or every later row gets another row's times.
    for (size_t i = 0; i < count; ++i) {
        Times& t = times[i];
        // Tests the bytes and not t.failed, because a row that failed only in a later round still
        // has medians to consume.
        if (our_bytes[i].empty()) continue;
        t.ours = medians[next++];
        if (entries[i].tool != nullptr && t.check != "tool failed") {
            // The declarations are evaluated from left to right, so full gets the earlier median.
            // With 30 ms for the large frame and 5 ms for the tiny one, the tool is charged 25 ms.
            const double full = medians[next++], start_up = medians[next++];
            t.tool = full - start_up;
        }
        t.plain = medians[next++];
    }

    bench_table::print_heading();
    for (size_t i = 0; i < count; ++i) {
        const Entry& entry = entries[i];
        const Times& t = times[i];
        const std::string what = std::string(entry.format) + " " + entry.variant;
        if (t.failed) {
            bench_table::print_row(what, "failed", "-", -1, -1, "-");
            continue;
        }
        std::string other = "-";
        // -1 stands for "no ratio", for a row without a tool or with one that failed.
        double ratio = -1;
        if (entry.tool != nullptr) {
            other =
                tool_name(entry) + " " +
                (t.check == "tool failed" ? std::string("failed") : bench_table::time_text(t.tool));
            // Above 1 means that our writer is faster: 30 ms against 20 ms gives 1.5.
            if (t.check != "tool failed") ratio = t.tool / t.ours;
        }
        // The goal is only text beside the measured figure. That figure is the plain write's time
        // over ours, so 9 ms against 10 ms gives 0.9.
        std::string goal = entry.ceiling_goal ? "ceiling >= 0.9" : "-";
        // A failed check is appended to the goal, as in "ceiling >= 0.9; other pixels", and the
        // times are still printed.
        if (!t.check.empty()) goal += "; " + t.check;
        bench_table::print_row(what, bench_table::time_text(t.ours), other, ratio, t.plain / t.ours,
                               goal);
    }
    // Comes after the last use of the files, and removes the inputs, both sides' outputs and the
    // plain copies together with the folder.
    std::filesystem::remove_all(folder());
    return 0;
}
