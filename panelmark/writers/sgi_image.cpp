#include "sgi_image.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

#include "byte_order.h"

namespace {

void say(const char* message) {
    std::fputs(message, stderr);
}

// Rows are numbered plane after plane: with y_size 100, row 5 of plane 2 has index 205.
size_t table_index(const SgiImage& image, int y, int z) {
    if (image.dimension == 1) return 0;
    if (image.dimension == 2) return static_cast<size_t>(y);
    return static_cast<size_t>(y) + static_cast<size_t>(z) * image.y_size;
}

// After a failed write it is unknown how many bytes reached the file, so the position is too, and
// the next seek_tracked must really seek.
bool write_tracked(SgiImage& image, const void* data, size_t size) {
    if (!image.file.write(data, size)) {
        image.position_known = false;
        return false;
    }
    image.position += size;
    return true;
}

// Skips the seek when the file already stands at the offset, as it does for blocks that follow one
// another.
bool seek_tracked(SgiImage& image, uint64_t offset) {
    if (image.position_known && image.position == offset) return true;
    if (!image.file.seek(offset)) return false;
    image.position = offset;
    image.position_known = true;
    return true;
}

// Runs in iopen to hold the place, and again in iclose once minimum, maximum and waste are final.
// It leaves the position just past the header, where the tables of a run-length image begin.
bool write_header(SgiImage& image) {
    uint8_t header[sgi_header_size] = {};
    put_big16(header + 0, image.magic);
    header[2] = static_cast<uint8_t>(image.type >> 8);
    header[3] = static_cast<uint8_t>(image.type);
    put_big16(header + 4, image.dimension);
    put_big16(header + 6, image.x_size);
    put_big16(header + 8, image.y_size);
    put_big16(header + 10, image.z_size);
    put_big32(header + 12, image.minimum);
    put_big32(header + 16, image.maximum);
    put_big32(header + 20, image.waste);
    std::memcpy(header + 24, image.name, sizeof image.name);
    put_big32(header + 104, image.colour_map);
    return seek_tracked(image, 0) && write_tracked(image, header, sizeof header);
}

// In blocks on the stack: closing the file needs no memory that could run out.
bool write_table(SgiImage& image, const uint32_t* entries, size_t count) {
    constexpr size_t block_entries = 1024;
    uint8_t bytes[4 * block_entries];
    for (size_t first = 0; first < count; first += block_entries) {
        const size_t n = std::min(block_entries, count - first);
        for (size_t i = 0; i < n; ++i)
            put_big32(bytes + 4 * i, entries[first + i]);
        if (!write_tracked(image, bytes, 4 * n)) return false;
    }
    return true;
}

// Where row (y, z) of the run-length data begins; false when the 32-bit tables cannot say it.
bool record_row_extent(SgiImage& image, size_t length, int y, int z) {
    // A row past the last one leaves the tables alone; img_seek, which putrow calls next, refuses
    // it.
    if (y >= image.y_size || z >= image.z_size) return true;
    const size_t index = table_index(image, y, z);
    if (image.data_end + length > UINT32_MAX) return false;
    image.row_start[index] = static_cast<uint32_t>(image.data_end);
    // A length other than -1 means the row was put before. Its old bytes stay in place as waste
    // and the entry moves to the new copy at the end: a 40-byte row put again as 60 bytes adds 40
    // to waste and 60 to data_end.
    if (image.row_size[index] != -1) image.waste += static_cast<uint32_t>(image.row_size[index]);
    image.row_size[index] = static_cast<int32_t>(length);
    image.data_end += length;
    return true;
}

// The lowest and highest of a row's values, lowering `lowest` and raising `highest`: 64 bytes at a
// time in two vectors of 32 bytes each (GCC's vector notation: two SSE2 registers apiece, or one
// AVX2 register in the functions built for processors that have it), then the lanes together;
// the same extremes as one value after another.
typedef uint8_t Bytes32 __attribute__((vector_size(32)));
typedef uint16_t Wide16 __attribute__((vector_size(32)));
typedef int16_t SignedWide16 __attribute__((vector_size(32)));

[[gnu::always_inline]] inline void byte_extremes_in_lanes(const uint8_t* values, size_t count,
                                                          uint16_t& lowest, uint16_t& highest) {
    Bytes32 lows[2], highs[2];
    for (int k = 0; k < 2; ++k) {
        lows[k] = Bytes32{} + 0xFF;
        highs[k] = Bytes32{};
    }
    size_t i = 0;
    for (; i + 64 <= count; i += 64)
        for (int k = 0; k < 2; ++k) {
            Bytes32 v;
            std::memcpy(&v, values + i + 32 * k, sizeof v);
            lows[k] = v < lows[k] ? v : lows[k];
            highs[k] = v > highs[k] ? v : highs[k];
        }
    const Bytes32 low_lanes = lows[0] < lows[1] ? lows[0] : lows[1];
    const Bytes32 high_lanes = highs[0] > highs[1] ? highs[0] : highs[1];
    uint8_t low = 0xFF, high = 0;
    for (int lane = 0; lane < 32; ++lane) {
        low = std::min<uint8_t>(low, low_lanes[lane]);
        high = std::max<uint8_t>(high, high_lanes[lane]);
    }
    for (; i < count; ++i) {
        low = std::min(low, values[i]);
        high = std::max(high, values[i]);
    }
    if (count == 0) return;
    lowest = std::min<uint16_t>(lowest, low);
    highest = std::max<uint16_t>(highest, high);
}

// 16-bit values under `mask`, in the machine's byte order or big-endian. They are compared as
// signed values with the top bit turned over, which keeps their order and which the SSE2
// registers compare directly.
template <bool BigEndian>
[[gnu::always_inline]] inline void wide_extremes_in_lanes(const uint8_t* values, size_t count,
                                                          uint16_t mask, uint16_t& lowest,
                                                          uint16_t& highest) {
    constexpr bool swap = BigEndian && std::endian::native == std::endian::little;
    auto value_at = [&](size_t i) {
        uint16_t value;
        std::memcpy(&value, values + 2 * i, sizeof value);
        if constexpr (swap) value = __builtin_bswap16(value);
        return static_cast<uint16_t>(value & mask);
    };
    SignedWide16 lows[2], highs[2];
    for (int k = 0; k < 2; ++k) {
        lows[k] = SignedWide16{} + 0x7FFF;
        highs[k] = SignedWide16{} + static_cast<int16_t>(-0x8000);
    }
    size_t i = 0;
    for (; i + 32 <= count; i += 32)
        for (int k = 0; k < 2; ++k) {
            Wide16 v;
            std::memcpy(&v, values + 2 * (i + 16 * k), sizeof v);
            if constexpr (swap) v = (v << 8) | (v >> 8);
            const SignedWide16 ordered = reinterpret_cast<SignedWide16>((v & mask) ^ 0x8000);
            lows[k] = ordered < lows[k] ? ordered : lows[k];
            highs[k] = ordered > highs[k] ? ordered : highs[k];
        }
    const SignedWide16 low_lanes = lows[0] < lows[1] ? lows[0] : lows[1];
    const SignedWide16 high_lanes = highs[0] > highs[1] ? highs[0] : highs[1];
    uint16_t low = 0xFFFF, high = 0;
    for (int lane = 0; lane < 16; ++lane) {
        low = std::min<uint16_t>(low, static_cast<uint16_t>(low_lanes[lane]) ^ 0x8000);
        high = std::max<uint16_t>(high, static_cast<uint16_t>(high_lanes[lane]) ^ 0x8000);
    }
    for (; i < count; ++i) {
        low = std::min(low, value_at(i));
        high = std::max(high, value_at(i));
    }
    if (count == 0) return;
    lowest = std::min(lowest, low);
    highest = std::max(highest, high);
}

void byte_extremes_plain(const uint8_t* values, size_t count, uint16_t& lowest, uint16_t& highest) {
    byte_extremes_in_lanes(values, count, lowest, highest);
}
[[gnu::target("avx2")]] void byte_extremes_avx2(const uint8_t* values, size_t count,
                                                uint16_t& lowest, uint16_t& highest) {
    byte_extremes_in_lanes(values, count, lowest, highest);
}
template <bool BigEndian>
void wide_extremes_plain(const uint8_t* values, size_t count, uint16_t mask, uint16_t& lowest,
                         uint16_t& highest) {
    wide_extremes_in_lanes<BigEndian>(values, count, mask, lowest, highest);
}
template <bool BigEndian>
[[gnu::target("avx2")]] void wide_extremes_avx2(const uint8_t* values, size_t count, uint16_t mask,
                                                uint16_t& lowest, uint16_t& highest) {
    wide_extremes_in_lanes<BigEndian>(values, count, mask, lowest, highest);
}

const bool has_avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

void byte_extremes(const uint8_t* values, size_t count, uint16_t& lowest, uint16_t& highest) {
    if (has_avx2)
        byte_extremes_avx2(values, count, lowest, highest);
    else
        byte_extremes_plain(values, count, lowest, highest);
}

template <bool BigEndian>
void wide_extremes(const uint8_t* values, size_t count, uint16_t mask, uint16_t& lowest,
                   uint16_t& highest) {
    if (has_avx2)
        wide_extremes_avx2<BigEndian>(values, count, mask, lowest, highest);
    else
        wide_extremes_plain<BigEndian>(values, count, mask, lowest, highest);
}

// The extremes of the values under `mask`.
void row_extremes(const uint16_t* values, size_t count, uint16_t mask, uint16_t& lowest,
                  uint16_t& highest) {
    wide_extremes<false>(reinterpret_cast<const uint8_t*>(values), count, mask, lowest, highest);
}

// The extremes of values as stored: bytes, or big-endian pairs of bytes.
void stored_extremes(const uint8_t* stored, size_t count, int bytes, uint16_t& lowest,
                     uint16_t& highest) {
    if (bytes == 1)
        byte_extremes(stored, count, lowest, highest);
    else
        wide_extremes<true>(stored, count, 0xFFFF, lowest, highest);
}

void take_extremes(SgiImage& image, size_t count, uint16_t row_lowest, uint16_t row_highest) {
    if (count == 0) return;
    image.minimum = std::min<uint32_t>(image.minimum, row_lowest);
    image.maximum = std::max<uint32_t>(image.maximum, row_highest);
}

// Rows gather in blocks of about this size before they are written.
constexpr size_t pending_block_size = size_t(1) << 18;

bool write_pending(SgiImage& image, SgiPendingRows& rows) {
    if (rows.size == 0) return true;
    const bool written =
        seek_tracked(image, rows.offset) && write_tracked(image, rows.bytes.get(), rows.size);
    rows.size = 0;
    return written;
}

bool flush_pending_row(SgiImage& image) {
    bool written = true;
    // The call stands before the && so that each block is tried even after one has failed.
    for (SgiPendingRows& rows : image.pending)
        written = write_pending(image, rows) && written;
    return written;
}

// The block of channel z: its own for verbatim files, the one for all for run-length data.
SgiPendingRows& pending_of(SgiImage& image, int z) {
    return image.pending[image.pending.size() == 1 ? 0 : size_t(z)];
}

// Room for `length` bytes at `offset` in the block of channel z: consecutive rows join it, any
// other place starts it anew. Null when the block could not be written out first.
uint8_t* pending_room(SgiImage& image, int z, uint64_t offset, size_t length) {
    SgiPendingRows& rows = pending_of(image, z);
    if (rows.size != 0 &&
        (rows.offset + rows.size != offset || rows.size + length > rows.capacity) &&
        !write_pending(image, rows))
        return nullptr;
    if (rows.size == 0) rows.offset = offset;
    return rows.bytes.get() + rows.size;
}

void pending_put(SgiImage& image, int z, size_t length) {
    pending_of(image, z).size += length;
}

// One block per plane (verbatim) or one for all (run-length), each for up to a quarter megabyte
// of rows, never more than the file will hold, and always room for the longest row.
void make_pending(SgiImage& image) {
    const size_t longest = image.work.size();
    const size_t blocks = sgi_verbatim(image.type) ? image.z_size : 1;
    const uint64_t per_block = sgi_verbatim(image.type)
                                   ? uint64_t(image.y_size) * image.x_size * sgi_bytes(image.type)
                                   : uint64_t(image.y_size) * image.z_size * longest;
    const size_t capacity =
        std::max(longest, size_t(std::min<uint64_t>(per_block, pending_block_size)));
    image.pending.resize(blocks);
    for (SgiPendingRows& rows : image.pending) {
        rows.bytes.reset(new uint8_t[capacity]);
        rows.capacity = capacity;
    }
}

} // namespace

SgiImage* iopen(const char* file_name, const char* mode, uint16_t type, int dimension, int x_size,
                int y_size, int z_size) {
    if (mode == nullptr || std::strcmp(mode, "w") != 0 || file_name == nullptr) {
        say("iopen: can't open output file\n");
        return nullptr;
    }
    SgiImage* image = new (std::nothrow) SgiImage;
    if (image == nullptr) {
        say("iopen: error on image struct alloc\n");
        return nullptr;
    }
    // Unbuffered, since the pending blocks already gather the rows. From here on, deleting the
    // image after an error also abandons the file, so the target stays as it was.
    if (!image->file.open(file_name, OutputFile::unbuffered)) {
        say("iopen: can't open output file\n");
        delete image;
        return nullptr;
    }
    image->writing = true;
    image->type = type;
    image->x_size = static_cast<uint16_t>(x_size);
    image->y_size = static_cast<uint16_t>(dimension > 1 ? y_size : 1);
    image->z_size = static_cast<uint16_t>(dimension > 2 ? z_size : 1);
    // Trailing sizes of 1 are dropped: dimension 3 with z_size 1 is stored as 2, or as 1 if y_size
    // is 1 too. putrow and table_index go by this number, not by the argument.
    image->dimension = image->z_size == 1 ? (image->y_size == 1 ? 1 : 2) : 3;
    // Above any 16-bit value, so the first row that is not empty sets the minimum.
    image->minimum = 10000000;
    image->maximum = 0;
    std::strcpy(image->name, "no name");
    if (!write_header(*image)) {
        say("iopen: error on write of image header\n");
        delete image;
        return nullptr;
    }
    const size_t rows = size_t(image->y_size) * image->z_size;
    try {
        if (sgi_run_length(type)) {
            image->row_start.assign(rows, 0);
            image->row_size.assign(rows, -1);
            // Row data begins after both tables, each with 4 bytes per row: 300 rows put it 2400
            // bytes past the header.
            image->data_end = sgi_header_size + 2 * 4 * uint64_t(rows);
        }
    } catch (const std::bad_alloc&) {
        say("iopen: error on table alloc\n");
        delete image;
        return nullptr;
    }
    try {
        // Room for the worst run-length row: at most 2 * x_size + 1 items of up to 2 bytes.
        // make_pending takes this size as the longest row, so it must come second.
        image->work.resize((2 * size_t(image->x_size) + 2) * 2);
        make_pending(*image);
    } catch (const std::bad_alloc&) {
        say("iopen: error on tmpbuf alloc\n");
        delete image;
        return nullptr;
    }
    if (!seek_tracked(*image, sgi_header_size)) {
        say("iopen: error on write of image header\n");
        delete image;
        return nullptr;
    }
    return image;
}

// Returns the offset and keeps it in row_offset for putrow, or returns -1 with a message when the
// row, dimension or type is not valid. For run-length images the offset comes from row_start, so
// record_row_extent has to run first.
long long img_seek(SgiImage* image, int y, int z) {
    if (y < 0 || z < 0 || y >= image->y_size || z >= image->z_size) {
        say("img_seek: row number out of range\n");
        return -1;
    }
    image->x = 0;
    image->y = y;
    image->z = z;
    const uint64_t bytes = uint64_t(sgi_bytes(image->type));
    uint64_t offset;
    if (image->dimension < 1 || image->dimension > 3) {
        say("img_seek: weird dim\n");
        return -1;
    }
    if (sgi_run_length(image->type)) {
        offset = image->row_start[table_index(*image, y, z)];
    } else if (sgi_verbatim(image->type)) {
        offset = sgi_header_size + table_index(*image, y, z) * bytes * image->x_size;
    } else {
        say("img_seek: weird image type\n");
        return -1;
    }
    image->row_offset = offset;
    return static_cast<long long>(offset);
}

int putrow(SgiImage* image, const uint16_t* buffer, int y, int z) {
    if (image == nullptr || !image->writing) return -1;
    if (image->dimension < 3) z = 0;
    if (image->dimension < 2) y = 0;
    const int bytes = sgi_bytes(image->type);
    if (!sgi_run_length(image->type) && !sgi_verbatim(image->type)) {
        say("putrow: weird image type\n");
        return -1;
    }
    if (bytes != 1 && bytes != 2) {
        say("putrow: weird bpp\n");
        return -1;
    }
    const size_t count = image->x_size;
    uint8_t* work = image->work.data();
    const bool one_byte = bytes == 1;
    // Verbatim 1-byte storage keeps the low byte, and so do its extremes.
    const uint16_t mask = one_byte && sgi_verbatim(image->type) ? 0xFF : 0xFFFF;
    uint16_t row_lowest = 0xFFFF, row_highest = 0;
    row_extremes(buffer, count, mask, row_lowest, row_highest);
    take_extremes(*image, count, row_lowest, row_highest);
    // Verbatim values go straight into their block; run-length rows are encoded first.
    if (sgi_verbatim(image->type)) {
        const size_t length = count * bytes;
        uint8_t* out = img_seek(image, y, z) < 0
                           ? nullptr
                           : pending_room(*image, z, image->row_offset, length);
        if (out == nullptr) {
            say("putrow: error on write of row\n");
            return -1;
        }
        if (one_byte) {
            for (size_t i = 0; i < count; ++i)
                out[i] = static_cast<uint8_t>(buffer[i]);
        } else {
            for (size_t i = 0; i < count; ++i)
                put_big16(out + 2 * i, buffer[i]);
        }
        pending_put(*image, z, length);
        return static_cast<int>(count);
    }
    const size_t length = rle_compact(buffer, 2, work, bytes, count) * bytes;
    if (!record_row_extent(*image, length, y, z)) {
        say("putrow: error on write of row\n");
        return -1;
    }
    uint8_t* out =
        img_seek(image, y, z) < 0 ? nullptr : pending_room(*image, z, image->row_offset, length);
    if (out == nullptr) {
        say("putrow: error on write of row\n");
        return -1;
    }
    std::copy(work, work + length, out);
    pending_put(*image, z, length);
    return static_cast<int>(count);
}

uint8_t* stored_row(SgiImage* image, int y, int z) {
    if (image == nullptr || !image->writing) return nullptr;
    if (image->dimension < 3) z = 0;
    if (image->dimension < 2) y = 0;
    const int bytes = sgi_bytes(image->type);
    if (!sgi_verbatim(image->type)) {
        say("putrow: weird image type\n");
        return nullptr;
    }
    if (bytes != 1 && bytes != 2) {
        say("putrow: weird bpp\n");
        return nullptr;
    }
    uint8_t* out = img_seek(image, y, z) < 0
                       ? nullptr
                       : pending_room(*image, z, image->row_offset, size_t(image->x_size) * bytes);
    if (out == nullptr) {
        say("putrow: error on write of row\n");
        return nullptr;
    }
    pending_of(*image, z).row_open = true;
    return out;
}

namespace {

// put_stored_row with the row's extremes where the caller found them.
int take_stored_row(SgiImage* image, int z, const uint16_t* found_extremes) {
    if (image == nullptr || !image->writing || !sgi_verbatim(image->type)) return -1;
    if (image->dimension < 3) z = 0;
    const int bytes = sgi_bytes(image->type);
    const size_t count = image->x_size;
    SgiPendingRows& rows = pending_of(*image, z);
    if (!rows.row_open) return -1;
    rows.row_open = false;
    uint16_t row_lowest = 0xFFFF, row_highest = 0;
    if (found_extremes != nullptr) {
        row_lowest = found_extremes[0];
        row_highest = found_extremes[1];
    } else {
        stored_extremes(rows.bytes.get() + rows.size, count, bytes, row_lowest, row_highest);
    }
    take_extremes(*image, count, row_lowest, row_highest);
    rows.size += count * size_t(bytes);
    return static_cast<int>(count);
}

} // namespace

int put_stored_row(SgiImage* image, int z) {
    return take_stored_row(image, z, nullptr);
}

int put_stored_row(SgiImage* image, int z, uint16_t lowest, uint16_t highest) {
    const uint16_t found[2] = {lowest, highest};
    return take_stored_row(image, z, found);
}

// The rows go out before the header and tables, and the first failure skips the remaining writes.
// After discard or a failure the file is abandoned and the previous target kept. Whatever the
// result, an image that is not null is deleted, so the pointer must not be used again.
int iclose(SgiImage* image) {
    if (image == nullptr) return -1;
    bool failed = false;
    if (image->writing && !image->discard) {
        if (!flush_pending_row(*image)) {
            say("putrow: error on write of row\n");
            failed = true;
        } else if (!write_header(*image)) {
            say("iclose: error on write of image header\n");
            failed = true;
        } else if (sgi_run_length(image->type)) {
            const size_t rows = image->row_start.size();
            if (!seek_tracked(*image, sgi_header_size) ||
                !write_table(*image, image->row_start.data(), rows)) {
                say("iclose: error on write of rowstart\n");
                failed = true;
            } else if (!write_table(*image,
                                    reinterpret_cast<const uint32_t*>(image->row_size.data()),
                                    rows)) {
                say("iclose: error on write of rowsize\n");
                failed = true;
            }
        }
    }
    image->work.clear();
    image->pending.clear();
    image->row_start.clear();
    image->row_size.clear();
    int result = 0;
    if (image->discard || failed) {
        image->file.abandon();
        result = -1;
    } else if (!image->file.finish()) {
        say("iclose: error on close of file\n");
        result = -1;
    }
    delete image;
    return result;
}

namespace {

// rle_compact with items of ItemSize bytes.
template <int ItemSize> size_t compact_items(const uint16_t* values, uint8_t* out, size_t count) {
    auto put = [&out](uint16_t item) {
        if constexpr (ItemSize == 1) {
            *out++ = static_cast<uint8_t>(item);
        } else {
            put_big16(out, item);
            out += 2;
        }
    };
    uint8_t* const begin = out;
    constexpr size_t packet_limit = 126;
    size_t s = 0;
    // Each round codes a literal stretch, possibly empty, then one run, possibly of a single
    // value. A count with 0x80 set announces values to copy, one without it a value to repeat: 5 7
    // 9 9 9 9 becomes 0x82 5 7, then 4 9, then the closing 0.
    while (s < count) {
        // The literal part ends where three equal values begin, or two before the end.
        size_t i = s + 2;
        while (i < count && !(values[i - 2] == values[i - 1] && values[i - 1] == values[i]))
            ++i;
        // Stepping back two gives the first of the three equal values or, at the end of the row,
        // the last two values, which go out as runs: 1 2 3 4 becomes 0x82 1 2, then 1 3, 1 4 and
        // 0. With two values or fewer left, i returns to s and the literal part is empty.
        i -= 2;
        for (size_t first = s; first < i;) {
            const size_t k = std::min(packet_limit, i - first);
            put(static_cast<uint16_t>(0x80 + k));
            for (size_t j = 0; j < k; ++j)
                put(values[first + j]);
            first += k;
        }
        const uint16_t c = values[i];
        size_t j = i + 1;
        while (j < count && values[j] == c)
            ++j;
        // A run longer than the limit is split: 300 equal values become packets of 126, 126 and
        // 48.
        for (size_t left = j - i; left > 0;) {
            const size_t k = std::min(packet_limit, left);
            put(static_cast<uint16_t>(k));
            put(c);
            left -= k;
        }
        s = j;
    }
    // A zero count ends the row and cannot be taken for a packet, as k is at least 1 above. An
    // empty row is this item alone.
    put(0);
    return static_cast<size_t>(out - begin) / ItemSize;
}

} // namespace

size_t rle_compact(const uint16_t* values, int value_size, uint8_t* out, int item_size,
                   size_t count) {
    (void)value_size; // values are always held as 16-bit numbers
    return item_size == 1 ? compact_items<1>(values, out, count)
                          : compact_items<2>(values, out, count);
}
