// The frame buffers of a render: colour, depth, label, normal; float, unclamped, row 0 at the
// bottom. Every access checks its bounds.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <type_traits>

#include "basic_types.h"
#include "tiles.h"

namespace stand_in {

// What a buffer's pixels need before use: nothing, a fill of pages already touched, or a fill that
// touches its pages for the first time.
enum class Fill { none, touched_pages, new_pages };

template <class Pixel> class PixelBuffer {
    static_assert(std::is_trivially_copyable_v<Pixel>);

  public:
    // Every pixel `fill`. A new buffer takes the system's zeroed pages as they are, and a zero
    // buffer nothing has written stays as it is: the first touch of the pages falls to the render
    // threads, not to the one thread setting up the frame.
    void resize(int width, int height, Pixel fill) {
        if (reshape(width, height, fill, false) != Fill::none) fill_part(0, 1, fill);
    }
    // The same in two steps: whether the pixels are still to be filled, which the caller does by
    // calling fill_part for every part of one count before any other use. With `touch_pages`
    // a zero buffer whose pages nothing has touched is filled too, so that threads filling a part
    // each touch pages of their own: the tiles' first writes would fault on the same pages at
    // once (a row of tiles shares every page it lies on).
    Fill reshape(int width, int height, Pixel fill, bool touch_pages) {
        const Pixel zero{};
        const bool zero_fill = std::memcmp(&fill, &zero, sizeof(Pixel)) == 0;
        const size_t count = static_cast<size_t>(width) * height;
        if (!pixels_ || width != width_ || height != height_) {
            block_.reset(static_cast<Pixel*>(std::calloc(count + spare, sizeof(Pixel))));
            if (!block_) throw std::bad_alloc();
            const auto start = reinterpret_cast<uintptr_t>(block_.get());
            pixels_ = reinterpret_cast<Pixel*>((start + line - 1) / line * line);
            width_ = width;
            height_ = height;
            all_zero_ = true;
            untouched_ = true;
        }
        if (zero_fill && all_zero_.load(std::memory_order_relaxed) && !(touch_pages && untouched_))
            return Fill::none;
        const Fill needed = untouched_ ? Fill::new_pages : Fill::touched_pages;
        all_zero_ = zero_fill;
        untouched_ = false;
        return needed;
    }
    // Asks for the pages of a new buffer, before anything touches them, to be mapped 2 MiB at a
    // time where the system allows: the threads first touching its parts then fault a page per
    // 2 MiB rather than 512, and the buffer's release at the end frees as few. Advice only.
    void ask_for_large_pages() const {
        constexpr uintptr_t large = uintptr_t(1) << 21;
        const auto start = reinterpret_cast<uintptr_t>(block_.get());
        const uintptr_t first = (start + large - 1) & ~(large - 1);
        const uintptr_t end =
            (start + (static_cast<size_t>(width_) * height_ + spare) * sizeof(Pixel)) &
            ~(large - 1);
        if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
    void fill_part(int part, int parts, Pixel fill) {
        const size_t count = static_cast<size_t>(width_) * height_;
        std::fill(pixels_ + count * part / parts, pixels_ + count * (part + 1) / parts, fill);
    }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    bool get(int x, int y, Pixel& out) const {
        if (!inside(x, y)) return false;
        out = pixels_[static_cast<size_t>(y) * width_ + x];
        return true;
    }
    bool put(int x, int y, const Pixel& value) {
        if (!inside(x, y)) return false;
        pixels_[static_cast<size_t>(y) * width_ + x] = value;
        if (all_zero_.load(std::memory_order_relaxed))
            all_zero_.store(false, std::memory_order_relaxed);
        return true;
    }
    // Row y's pixels, left to right; null outside the buffer.
    const Pixel* row(int y) const {
        return y >= 0 && y < height_ ? pixels_ + static_cast<size_t>(y) * width_ : nullptr;
    }
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    struct Release {
        void operator()(Pixel* p) const { std::free(p); }
    };
    // The first row starts on a cache line, and with rows of whole lines so does every tile's
    // row that starts on a multiple of 16 pixels: threads writing neighbouring tiles at once
    // would otherwise share the lines on their edges.
    static constexpr uintptr_t line = 64;
    static constexpr size_t spare = line / sizeof(Pixel) + 1; // room to move to a line's start
    int width_ = 0, height_ = 0;
    std::unique_ptr<Pixel[], Release> block_; // from calloc, as the system's zero pages
    Pixel* pixels_ = nullptr;
    std::atomic<bool> all_zero_{true}; // render threads put pixels at once
    bool untouched_ = true;            // the pages as calloc left them
};

// The kinds of buffer a FrameBuffer handle of the interface names.
enum class BufferKind { color, depth, label, normal };

struct FrameBuffers {
    PixelBuffer<Color> color;
    PixelBuffer<float> depth;
    PixelBuffer<unsigned> label;
    PixelBuffer<Vector3> normal;
    // Handles handed to shaders: addresses of these markers.
    BufferKind handles[4] = {BufferKind::color, BufferKind::depth, BufferKind::label,
                             BufferKind::normal};

    // Every buffer zero; those kept from the last frame are cleared on `threads` when given, and
    // those never touched are first touched there.
    void resize(int width, int height, RenderThreads* threads = nullptr) {
        const bool touch = threads != nullptr;
        const Fill c = color.reshape(width, height, Color{}, touch),
                   d = depth.reshape(width, height, 0.0f, touch),
                   l = label.reshape(width, height, 0u, touch),
                   n = normal.reshape(width, height, Vector3{}, touch);
        if (c == Fill::none && d == Fill::none && l == Fill::none && n == Fill::none) return;
        // Not for one thread, which waits on no other to fault its pages: large pages made
        // frames on one thread 1-3% slower.
        if (threads && threads->count() > 1) {
            if (c == Fill::new_pages) color.ask_for_large_pages();
            if (d == Fill::new_pages) depth.ask_for_large_pages();
            if (l == Fill::new_pages) label.ask_for_large_pages();
            if (n == Fill::new_pages) normal.ask_for_large_pages();
        }
        auto clear = [&](int thread, int count) {
            int first = 0;
            fill(color, c, thread, count, first, Color{});
            fill(depth, d, thread, count, first, 0.0f);
            fill(label, l, thread, count, first, 0u);
            fill(normal, n, thread, count, first, Vector3{});
        };
        if (threads) {
            // The buffers' parts go to the threads in turn from thread 0 on.
            const int parts =
                parts_of(color, c, threads->count()) + parts_of(depth, d, threads->count()) +
                parts_of(label, l, threads->count()) + parts_of(normal, n, threads->count());
            threads->run([&](int part) { clear(part, threads->count()); }, parts);
        } else {
            clear(0, 1);
        }
    }
    void* handle(BufferKind kind) { return &handles[static_cast<int>(kind)]; }
    // The kind a handle names, or false when it names none of these buffers.
    bool kind_of(const void* handle, BufferKind& kind) const {
        for (const BufferKind& k : handles)
            if (handle == &k) {
                kind = k;
                return true;
            }
        return false;
    }

  private:
    // The parts a buffer is filled in: a part per thread, but new pages in parts of at least the
    // 2 MiB one page table maps, since threads faulting pages under one table's lock at once wait
    // on each other.
    template <class Pixel>
    static int parts_of(const PixelBuffer<Pixel>& buffer, Fill needed, int threads) {
        if (needed == Fill::none) return 0;
        if (needed != Fill::new_pages) return threads;
        const size_t bytes = sizeof(Pixel) * buffer.width() * static_cast<size_t>(buffer.height());
        return static_cast<int>(std::clamp<size_t>(bytes >> 21, 1, threads));
    }
    // Thread `thread`'s part of a buffer, whose parts go to the threads from `first` on (moved
    // past them for the next buffer).
    template <class Pixel>
    static void fill(PixelBuffer<Pixel>& buffer, Fill needed, int thread, int threads, int& first,
                     Pixel value) {
        if (needed == Fill::none) return;
        const int cut = parts_of(buffer, needed, threads);
        const int part = (thread - first + threads) % threads;
        if (part < cut) buffer.fill_part(part, cut, value);
        first = (first + cut) % threads;
    }
};

} // namespace stand_in
