/*
 * Supplies the writer tests with scratch folders, file and command access, known pictures, and
 * readers that turn written files back into pictures. A test makes a picture, has writer_buffers
 * lay it out in the order the writer will be told, and compares the picture with what
 * oiio_pictures, picture_of_ppm or read_pic decodes. Pictures built here hold rows from the top
 * down with four values per pixel: red, green, blue, alpha. Several decoding failures come back as
 * an empty Picture, so they surface as a size mismatch in the comparing test.
 */
#include "test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "writers-XXXXXX").string();
    // mkdtemp replaces the X letters in the string itself, so it needs the writable buffer, and
    // pattern holds the real folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // Owner rights are put back first, because a test may have taken them from the folder and its
    // entries could then not be removed. The error codes keep both calls from throwing out of the
    // destructor.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order; sorting lets tests compare against a written list.
    std::sort(names.begin(), names.end());
    return names;
}

Bytes read_file(const std::string& path) {
    // A file that cannot be opened reads as no bytes, without an exception.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool file_exists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

// Runs the command through the shell and returns its standard output. status receives the exit
// code, or -1 if the command ended in another way, such as by a signal; it stays unchanged when
// the pipe cannot be opened.
std::string command_output(const std::string& command, int* status) {
    std::string output;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char chunk[4096];
    size_t got;
    // Reads to the end before pclose, so a command with much output is not cut off.
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, got);
    const int result = pclose(pipe);
    if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

bool have_program(const char* name) {
    int status = 0;
    command_output(std::string("command -v ") + name + " >/dev/null 2>&1", &status);
    return status == 0;
}

uint32_t big32(const Bytes& b, size_t at) {
    // The casts come before the shifts, because a byte of 128 or more shifted by 24 as a plain int
    // would not fit. at() throws on a position past the end, so a short file fails the test
    // instead of reading stray memory.
    return uint32_t(b.at(at)) << 24 | uint32_t(b.at(at + 1)) << 16 | uint32_t(b.at(at + 2)) << 8 |
           b.at(at + 3);
}
uint32_t big16(const Bytes& b, size_t at) {
    return uint32_t(b.at(at)) << 8 | b.at(at + 1);
}
// The bytes 78 56 34 12 in hex give 0x12345678.
uint32_t little32(const Bytes& b, size_t at) {
    return uint32_t(b.at(at + 3)) << 24 | uint32_t(b.at(at + 2)) << 16 |
           uint32_t(b.at(at + 1)) << 8 | b.at(at);
}
uint32_t little16(const Bytes& b, size_t at) {
    return uint32_t(b.at(at + 1)) << 8 | b.at(at);
}

// Builds the same picture on every call. The flat third gives a run-length coder long runs, the
// noise almost none, and the ramp lies between; at width 37 the bands start at columns 0, 12 and
// 24.
Picture test_picture(int width, int height, bool wide) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.values.resize(size_t(width) * height * 4);
    uint32_t noise = 12345;
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            // Steps for each pixel, not just in the noise band, because wide pictures draw their
            // low bits from it everywhere. Unsigned overflow wraps by definition.
            noise = noise * 1103515245u + 12345u;
            uint32_t v[4];
            if (x < width / 3) { // a flat band, with an alpha edge halfway down
                v[0] = 200, v[1] = 40, v[2] = 90, v[3] = row < height / 2 ? 255 : 128;
            } else if (x < 2 * width / 3) { // a ramp
                v[0] = (x * 7 + row * 3) & 255, v[1] = (row * 11) & 255, v[2] = (x * 2) & 255;
                v[3] = (x + row) & 255;
            } else { // noise
                v[0] = noise >> 24, v[1] = (noise >> 16) & 255, v[2] = (noise >> 8) & 255;
                v[3] = (noise >> 4) & 255;
            }
            for (int c = 0; c < 4; ++c) {
                uint32_t value = v[c];
                // Multiplying by 257 puts the byte in both halves, so 200 becomes 0xC8C8. In odd
                // columns the low seven bits are then changed, so a writer that drops or swaps a
                // half is noticed; the high byte stays as it was.
                if (wide) value = value * 257 ^ ((noise >> (c * 3)) & (x & 1 ? 0x7F : 0));
                picture.values[(size_t(row) * width + x) * 4 + c] = uint16_t(value);
            }
        }
    }
    return picture;
}

Picture flat_picture(int width, int height, uint16_t r, uint16_t g, uint16_t b, uint16_t a) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    for (int i = 0; i < width * height; ++i)
        picture.values.insert(picture.values.end(), {r, g, b, a});
    return picture;
}

// Lays the picture out as a caller with these flags would hold it: flip puts the bottom row first,
// swap puts blue first. Both widths are filled each time, but the 8-bit arrays keep only the low
// byte, so wide pictures need the 16-bit ones.
PixelBuffers writer_buffers(const Picture& picture, bool flip, bool swap) {
    PixelBuffers buffers;
    for (int r = 0; r < picture.height; ++r) {
        const int row = flip ? picture.height - 1 - r : r;
        for (int x = 0; x < picture.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const uint16_t value = picture.at(x, row, swap ? 2 - c : c);
                buffers.pixels8.push_back(uint8_t(value));
                buffers.pixels16.push_back(value);
            }
            buffers.alpha8.push_back(uint8_t(picture.at(x, row, 3)));
            buffers.alpha16.push_back(picture.at(x, row, 3));
        }
    }
    return buffers;
}

// Decodes all files in one oiiotool run and parses its text dump. The result has one entry per
// path, in order, so callers can index it by path.
std::vector<Picture> oiio_pictures(const std::vector<std::string>& paths,
                                   const std::string& options) {
    // Input options hold for the next file only, so each file gets them.
    std::string command = "oiiotool --info --dumpdata";
    for (const std::string& path : paths)
        command += " " + options + " '" + path + "'";
    std::istringstream lines(command_output(command + " 2>/dev/null"));
    std::vector<Picture> pictures;
    std::vector<int> channels;
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find("Pixel (");
        if (at == std::string::npos) {
            // A file's first line: "<path> : <w> x <h>, <n> channel, ..."
            const size_t colon = line.find(" : ");
            int w, h, n;
            // The indent check skips detail lines, and the three numbers must parse for a line to
            // open a new picture.
            if (line.empty() || line[0] == ' ' || colon == std::string::npos ||
                std::sscanf(line.c_str() + colon + 3, "%d x %d, %d channel", &w, &h, &n) != 3)
                continue;
            pictures.emplace_back();
            pictures.back().width = w;
            pictures.back().height = h;
            channels.push_back(n);
            continue;
        }
        if (pictures.empty()) continue;
        const size_t colon = line.find("):", at);
        std::istringstream values(line.substr(colon + 2));
        uint16_t pixel[4] = {0, 0, 0, 0};
        // Channels a file lacks stay 0, so a three-channel file gets alpha 0.
        for (int c = 0; c < channels.back() && c < 4; ++c) {
            unsigned value = 0;
            values >> value;
            pixel[c] = uint16_t(value);
        }
        pictures.back().values.insert(pictures.back().values.end(), pixel, pixel + 4);
    }
    // A dump with missing or surplus pixels is blanked instead of being compared in part.
    for (Picture& picture : pictures)
        if (picture.values.size() != size_t(picture.width) * picture.height * 4)
            picture = Picture{};
    // With a picture missing, the rest can no longer be matched to their paths, so all are blanked
    // while the count is kept.
    if (pictures.size() != paths.size()) pictures.assign(paths.size(), Picture{});
    return pictures;
}

Picture oiio_picture(const std::string& path, const std::string& options) {
    return oiio_pictures({path}, options).front();
}

// Alpha is dropped, and values are cut to a byte to suit the maximum of 255 in the header.
Bytes ppm_of(const Picture& picture) {
    const std::string header =
        "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    Bytes bytes(header.begin(), header.end());
    for (size_t i = 0; i < picture.values.size(); i += 4)
        bytes.insert(bytes.end(), {uint8_t(picture.values[i]), uint8_t(picture.values[i + 1]),
                                   uint8_t(picture.values[i + 2])});
    return bytes;
}

Picture picture_of_ppm(const Bytes& ppm) {
    Picture picture;
    int fields[3];
    size_t at = 2;
    if (ppm.size() < 2 || ppm[0] != 'P' || ppm[1] != '6') return picture;
    // Reads width, height and maximum value in turn, starting behind the two letters.
    for (int& field : fields) {
        while (at < ppm.size() && std::isspace(ppm[at]))
            ++at;
        field = 0;
        while (at < ppm.size() && std::isdigit(ppm[at]))
            field = field * 10 + (ppm[at++] - '0');
    }
    // Exactly one whitespace byte ends the header. Skipping more would swallow a first pixel value
    // that happens to be 10 or 32.
    ++at;
    picture.width = fields[0];
    picture.height = fields[1];
    const size_t count = size_t(picture.width) * picture.height;
    if (ppm.size() < at + count * 3) return Picture{};
    for (size_t i = 0; i < count; ++i)
        picture.values.insert(picture.values.end(),
                              {ppm[at + 3 * i], ppm[at + 3 * i + 1], ppm[at + 3 * i + 2], 0});
    return picture;
}

// A reader of the PIC layout: header, channel packets, rows of colour then alpha data, each
// plain or in mixed run-length packets.
Picture read_pic(const Bytes& file) {
    Picture picture;
    // 108 bytes are the 104 of the header and one four-byte channel packet, the least a picture
    // can have.
    if (file.size() < 108 || big32(file, 0) != 0x5380F634u) return picture;
    const int width = int(big16(file, 92)), height = int(big16(file, 94));
    struct Packet {
        int type, channels;
    };
    std::vector<Packet> packets;
    size_t at = 104;
    // A first byte of 1 says that another packet follows. After the loop, at stands on the first
    // byte of row data.
    for (bool chained = true; chained && at + 4 <= file.size(); at += 4) {
        chained = file[at] == 1;
        packets.push_back({file[at + 2], file[at + 3]});
    }
    picture.width = width;
    picture.height = height;
    picture.values.assign(size_t(width) * height * 4, 0);
    for (int row = 0; row < height; ++row) {
        for (const Packet& packet : packets) {
            // 0xE0 marks the three colour channels, stored in slots 0 to 2; a packet with another
            // mask is read as one channel into the alpha slot.
            const int n = packet.channels == 0xE0 ? 3 : 1;
            const int first = packet.channels == 0xE0 ? 0 : 3;
            // Copies one pixel without moving at. Plain data moves on after each pixel, a run only
            // once after all its copies.
            auto put = [&](int x, size_t from) {
                for (int c = 0; c < n; ++c)
                    picture.values[(size_t(row) * width + x) * 4 + first + c] = file.at(from + c);
            };
            if (packet.type == 0) {
                for (int x = 0; x < width; ++x, at += n)
                    put(x, at);
                continue;
            }
            for (int x = 0; x < width;) {
                const int head = file.at(at++);
                // Below 128 the head announces head + 1 separate pixels, so 4 means five. Above
                // 128 it repeats one pixel head - 127 times, so 130 means three. Exactly 128 puts
                // the count in the next two bytes.
                if (head < 128) {
                    for (int k = 0; k <= head; ++k, at += n)
                        put(x++, at);
                    continue;
                }
                int count = head - 127;
                if (head == 128) {
                    count = int(big16(file, at));
                    at += 2;
                }
                for (int k = 0; k < count; ++k)
                    put(x++, at);
                at += n;
            }
        }
    }
    // The rows must use up the file exactly; leftover bytes give an empty picture.
    return at == file.size() ? picture : Picture{};
}
