// What the writer tests share: scratch folders, files as bytes, other programs' output, a test
// picture and the buffers that hold it in the writers' layouts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::vector<std::string> names() const; // sorted

  private:
    std::string path_;
};

Bytes read_file(const std::string& path);
void write_file(const std::string& path, const Bytes& bytes);
bool file_exists(const std::string& path);

// Runs a shell command; its standard output, and its exit status in `status`.
std::string command_output(const std::string& command, int* status = nullptr);
// Whether a program is on the path.
bool have_program(const char* name);

uint32_t big32(const Bytes& b, size_t at);
uint32_t big16(const Bytes& b, size_t at);
uint32_t little32(const Bytes& b, size_t at);
uint32_t little16(const Bytes& b, size_t at);

// A picture as the tests mean it: channels r, g, b, a of each pixel, rows from the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint16_t> values; // 4 per pixel
    uint16_t at(int x, int row, int channel) const {
        return values[(size_t(row) * width + x) * 4 + channel];
    }
};

// A picture with flat areas, edges and noise, so every kind of packet occurs. 16-bit values
// when `wide`, else bytes.
Picture test_picture(int width, int height, bool wide = false);
Picture flat_picture(int width, int height, uint16_t r, uint16_t g, uint16_t b, uint16_t a);

// The writers' buffers of a picture: pixel values (3 per pixel, b, g, r when swapped) and the
// alpha plane, rows bottom first when flipped.
struct PixelBuffers {
    std::vector<uint8_t> pixels8, alpha8;
    std::vector<uint16_t> pixels16, alpha16;
};
PixelBuffers writer_buffers(const Picture& picture, bool flip, bool swap);

// Pixel values as OpenImageIO's oiiotool reads a file: one row of channel values per pixel,
// rows from the top. Empty when it cannot read it.
Picture oiio_picture(const std::string& path, const std::string& options = "");
// The same for several files in one run of the program, in the order given.
std::vector<Picture> oiio_pictures(const std::vector<std::string>& paths,
                                   const std::string& options = "");

// A portable pixmap of the picture's colour, for other programs to read.
Bytes ppm_of(const Picture& picture);
// The pixels of a binary portable pixmap (P6, 8-bit).
Picture picture_of_ppm(const Bytes& ppm);

// A reader of the PIC layout: header, channel packets, rows of colour then alpha data, each
// plain or in mixed run-length packets. Empty when the file does not hold exactly that.
Picture read_pic(const Bytes& file);
