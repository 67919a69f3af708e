// When memory runs out: a shader's message still reaches standard error and never throws into the
// shader; a failure on a render thread stops the frame, and no picture is written for it.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixture.h"
#include "renderer.h"

// Every allocation of this program fails while `failing` is set. (GCC takes the blocks for
// operator new's own and warns of free; they are malloc's.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<bool> failing{false};
}

void* operator new(std::size_t size) {
    if (failing.load(std::memory_order_relaxed)) throw std::bad_alloc();
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

using namespace stand_in;

namespace {

class NoMemory {
  public:
    NoMemory() { failing = true; }
    ~NoMemory() { failing = false; }
};

TEST(MemoryLimits, AShadersMessageIsPrintedWithoutMemory) {
    const std::string long_name(1500, 'x');
    struct Case {
        const char* expected; // the start of what standard error shows
        void (*send)(const std::string& name);
    } cases[] = {
        {"warning: cannot open fur file \"xxx",
         [](const std::string& name) {
             mi_warning("cannot open fur file \"%s\" (%d)", name.c_str(), 7);
         }},
        {"info: 3 strands\n", [](const std::string&) { mi_info("%d strands\n", 3); }},
#if SHADER_INTERFACE_OLDER
        {"error: 41: no grid for \"xxx",
         [](const std::string& name) { mi_nerror(41, "no grid for \"%s\"", name.c_str()); }},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        testing::internal::CaptureStderr();
        {
            NoMemory none;
            EXPECT_NO_THROW(c.send(long_name));
        }
        const std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_EQ(shown.rfind(c.expected, 0), 0u) << shown.substr(0, 80);
        EXPECT_EQ(shown.back(), '\n');
    }
    // With memory, a long text is printed whole.
    testing::internal::CaptureStderr();
    mi_warning("cannot open fur file \"%s\"", long_name.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "warning: cannot open fur file \"" + long_name + "\"\n");
}

// Out of memory on every thread: whatever tiles the calling thread leaves, the others meet it.
int running_out(Color*, RenderState*, void*) {
    throw std::bad_alloc();
}

TEST(MemoryLimits, AFailureOnARenderThreadStopsTheFrameAndWritesNoPicture) {
    std::string folder = (std::filesystem::temp_directory_path() / "memory_limits-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    print_messages(false);
    {
        RunSettings settings;
        settings.output_folder = folder;
        settings.threads = 3;
        Session session(settings);
        session.provide_shader("running_out", test_support::provided(running_out));
        const Scene scene = test_support::scene(std::string(R"({"generation": ")") +
                                                test_support::generation + R"(",
          "camera": {"resolution": [24, 24]},
          "shaders": {"card": {"shader": "running_out"}},
          "objects": [{"name": "card", "shape": "quad", "material": "card",
                       "corners": [[-9, -9, -2], [9, -9, -2], [9, 9, -2], [-9, 9, -2]]}]})");
        EXPECT_THROW(session.run(scene, std::nullopt), std::bad_alloc);
    }
    print_messages(true);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    std::filesystem::remove_all(folder);
}

} // namespace
