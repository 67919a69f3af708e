// Writers facing a folder they may not write, a full disk, a name too long for the system and
// memory that runs out: result 0, the messages the writers give, and the previous file as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "allocation_limit.h"
#include "image_writer.h"
#include "test_support.h"

namespace {

// One row of the table the tests loop over: a writer and what standard error should hold after
// each kind of fault. The texts are compared by expect_message, which treats null as "do not
// check".
struct FaultCase {
    const char* name;
    ImageWriter writer;
    const char* extension;
    // Picks the 16-bit pixel and alpha buffers over the 8-bit ones. The writer gets its samples as
    // untyped pointers, so a wrong value here would make it misread them without any complaint
    // from the compiler.
    bool wide;
    // What standard error says: exactly this, or for libraries' own wording a part of it; null
    // where the library's wording is its own business.
    const char* unwritable_folder;
    const char* full_disk;
    // Null for PIC because DeviceThatIsFull skips that writer.
    const char* device_full;
    const char* name_too_long;
    // True searches for the expected text anywhere in the output; false demands that the whole
    // output equals it.
    bool contains;
};

const char* const jpeg_write_error = "Output file write error";

// The order matters: some tests below take their writer by index, [1] for TGA and [5] for BMP, so
// new rows belong at the end. The two SGI rows share an extension without clashing, since each
// case works in a scratch folder of its own.
const FaultCase fault_cases[] = {
    {"PIC", write_pic_image, ".pic", false, "", "", nullptr, "", false},
    {"TGA", write_tga_image, ".tga", false, "", "", "", "", false},
    {"TIFF", write_tiff_image, ".tif", false, "", nullptr, nullptr, "", false},
    {"JPEG", write_jpeg_image, ".jpg", false, "", jpeg_write_error, jpeg_write_error, "", true},
    {"YUV", write_yuv_image, ".yuv", false, "", "", "", "", false},
    {"BMP", write_bmp_image, ".bmp", false, "", "", "", "", false},
    {"SGI", write_sgi_image, ".sgi", false, "iopen: can't open output file\n",
     "putrow: error on write of row\n", "iopen: error on write of image header\n",
     "iclose: error on close of file\n", false},
    {"SGI16", write_sgi16_image, ".sgi", true, "iopen: can't open output file\n",
     "putrow: error on write of row\n", "iopen: error on write of image header\n",
     "iclose: error on close of file\n", false},
};

// The result stays -1 when the capture file cannot be made, and becomes -1 when a signal ends the
// child. No test expects -1, so neither can pass for a writer that returned 0.
struct ChildOutcome {
    int result = -1;
    std::string errors;
};

// Runs the writer in a child process, so that a lowered file-size limit or a changed user stays
// there; the child's standard error is kept.
ChildOutcome in_child(const std::function<int()>& body, const std::function<void()>& prepare) {
    // mkstemp replaces the X's in place, so this must be a writable array; it then holds the real
    // name for read_file and unlink.
    char capture[] = "/tmp/writer-errors-XXXXXX";
    const int errors = mkstemp(capture);
    ChildOutcome outcome;
    if (errors < 0) return outcome;
    // Text still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        // Redirected before prepare runs, so messages from both steps are caught. The descriptor
        // is already open, so it still works after prepare has given up the superuser. A lowered
        // file-size limit covers the capture file too, which is no trouble while the messages stay
        // below it.
        dup2(errors, 2);
        prepare();
        // _exit ends the child here, without the parent's exit handlers and without returning into
        // the test loop. Only the low 8 bits of the value reach the parent, so a body must return
        // 0 to 255.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    outcome.result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read by name after the child has ended, so the text is complete and read from its start; the
    // offset of `errors` is shared with the child and stands where its output stopped.
    const Bytes text = read_file(capture);
    outcome.errors.assign(text.begin(), text.end());
    close(errors);
    unlink(capture);
    return outcome;
}

// Writes a size x size frame out of buffers made for 64 x 64, so size must not go above 64. With
// 16 the writer is simply told of a smaller frame in the same memory.
int write_picture(const FaultCase& c, const std::string& path, int size) {
    static const Picture picture = test_picture(64, 64, false);
    static const PixelBuffers buffers = writer_buffers(picture, false, false);
    const void* pixels =
        c.wide ? (const void*)buffers.pixels16.data() : (const void*)buffers.pixels8.data();
    const void* alpha =
        c.wide ? (const void*)buffers.alpha16.data() : (const void*)buffers.alpha8.data();
    const int option = c.writer == write_jpeg_image ? 100 : 1; // quality, or compression
    return c.writer(path.c_str(), "", 1.0f, pixels, 3, alpha, 1, size, size, option, 0, 0);
}

// A failed comparison is non-fatal, so the loop goes on to the remaining writers; the case name in
// the message tells which one failed.
void expect_message(const FaultCase& c, const char* expected, const std::string& actual) {
    if (expected == nullptr) return;
    if (c.contains)
        EXPECT_NE(actual.find(expected), std::string::npos) << c.name << ": " << actual;
    else
        EXPECT_EQ(actual, expected) << c.name;
}

// Compared byte for byte after a failed write, so a target that was truncated, replaced or partly
// overwritten shows up.
const Bytes previous_content = {'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'};

TEST(WriterFaults, FolderThatCannotBeWritten) {
    for (const FaultCase& c : fault_cases) {
        ScratchFolder folder;
        const std::string target = folder.file(std::string("old") + c.extension);
        write_file(target, previous_content);
        // Without write permission on the folder no entry can be created, renamed or removed in
        // it. Reading and searching stay allowed, so the checks below can still list it and open
        // the old file.
        chmod(folder.path().c_str(), 0555);
        // The superuser writes anywhere: the child gives that up first.
        const ChildOutcome outcome = in_child([&] { return write_picture(c, target, 16); },
                                              [] {
                                                  // The group goes first: once the user is no longer
                                                  // 0, the process may not change its group.
                                                  if (geteuid() == 0) {
                                                      (void)setgid(65534);
                                                      (void)setuid(65534);
                                                  }
                                              });
        EXPECT_EQ(outcome.result, 0) << c.name;
        expect_message(c, c.unwritable_folder, outcome.errors);
        EXPECT_EQ(read_file(target), previous_content) << c.name;
        // One name means that only the old file is there and no partial or temporary file was left
        // beside it.
        EXPECT_EQ(folder.names().size(), 1u) << c.name;
    }
}

TEST(WriterFaults, FullDiskKeepsThePreviousFile) {
    for (const FaultCase& c : fault_cases) {
        ScratchFolder folder;
        const std::string target = folder.file(std::string("old") + c.extension);
        write_file(target, previous_content);
        // No file may grow past 1000 bytes: the disk is full after the header.
        const ChildOutcome outcome = in_child([&] { return write_picture(c, target, 64); },
                                              [] {
                                                  // With the signal ignored, a write past the limit
                                                  // fails with an error the writer can see; at its
                                                  // default the signal would kill the child and the
                                                  // result would be -1.
                                                  std::signal(SIGXFSZ, SIG_IGN);
                                                  const rlimit limit{1000, 1000};
                                                  setrlimit(RLIMIT_FSIZE, &limit);
                                              });
        EXPECT_EQ(outcome.result, 0) << c.name;
        expect_message(c, c.full_disk, outcome.errors);
        EXPECT_EQ(read_file(target), previous_content) << c.name;
        // Comparing the whole list of names also catches a leftover under another name, which
        // reading the target alone would miss.
        EXPECT_EQ(folder.names(), std::vector<std::string>{std::string("old") + c.extension})
            << c.name;
    }
}

// Uncompressed frames of several write blocks, the disk full after the first blocks: the write
// that fails is one in the middle of the rows, and still nothing is left of the file.
TEST(WriterFaults, FullDiskInTheMiddleOfALargeFrame) {
    // 600 x 600 RGB pixels take 1,080,000 bytes at 8 bits a sample and twice that at 16. Stored as
    // plain 8-bit RGB rows of 1800 bytes, the 400,000-byte limit below falls in about row 222,
    // well past the header.
    const Picture picture = test_picture(600, 600, false);
    const Picture wide_picture = test_picture(600, 600, true);
    const PixelBuffers buffers = writer_buffers(picture, false, false);
    const PixelBuffers wide_buffers = writer_buffers(wide_picture, false, false);
    for (const FaultCase& c : fault_cases) {
        if (c.writer == write_jpeg_image) continue; // its size is not the frame's
        for (const bool alpha : {false, true}) {
            ScratchFolder folder;
            const std::string target = folder.file(std::string("old") + c.extension);
            write_file(target, previous_content);
            const void* pixels = c.wide ? (const void*)wide_buffers.pixels16.data()
                                        : (const void*)buffers.pixels8.data();
            // The null pointer alone tells the writer that there is no alpha; the argument after
            // it is 1 in both runs.
            const void* alpha_values = !alpha   ? nullptr
                                       : c.wide ? (const void*)wide_buffers.alpha16.data()
                                                : (const void*)buffers.alpha8.data();
            const ChildOutcome outcome = in_child(
                [&] {
                    // Calls the writer directly because write_picture's buffers hold only 64 x 64
                    // pixels. The 0 after the size turns compression off.
                    return c.writer(target.c_str(), "", 1.0f, pixels, 3, alpha_values, 1, 600, 600,
                                    0, 0, 0);
                },
                [] {
                    std::signal(SIGXFSZ, SIG_IGN);
                    const rlimit limit{400000, 400000};
                    setrlimit(RLIMIT_FSIZE, &limit);
                });
            EXPECT_EQ(outcome.result, 0) << c.name << (alpha ? ", alpha" : "");
            expect_message(c, c.full_disk, outcome.errors);
            EXPECT_EQ(read_file(target), previous_content) << c.name;
            EXPECT_EQ(folder.names(), std::vector<std::string>{std::string("old") + c.extension})
                << c.name;
        }
    }
}

// The file-size signal at its default would end the process in the middle of the file; a handler
// of the program's own still gets it. The child adds to the writer's result what it found.
constexpr int signal_not_restored = 10;
// Steps of ten keep the sum readable beside a writer result of 0 or 1: 20 is a failed write with
// the handler called, 21 would be a write that claimed success. All sums fit in an exit status.
constexpr int handler_called = 20;
// A type that a signal handler may set. The handler runs in the child and changes the child's
// copy, so the parent's stays 0 and every child starts counting from 0.
volatile sig_atomic_t size_signals = 0;

TEST(WriterFaults, FileSizeLimitWithTheSignalInForce) {
    // Captures nothing, so it converts to the plain function pointer that signal takes and that
    // sa_handler is compared with.
    auto count_signal = [](int) { size_signals = size_signals + 1; };
    const struct {
        const char* what;
        void (*disposition)(int);
        int outcome;
    } dispositions[] = {{"default", SIG_DFL, 0}, {"handler", count_signal, handler_called}};
    for (const auto& d : dispositions) {
        for (const FaultCase& c : fault_cases) {
            ScratchFolder folder;
            const std::string target = folder.file(std::string("old") + c.extension);
            write_file(target, previous_content);
            const ChildOutcome outcome = in_child(
                [&] {
                    const int result = write_picture(c, target, 64);
                    struct sigaction after = {};
                    // A null new action only queries, so the check leaves the disposition as the
                    // writer left it.
                    sigaction(SIGXFSZ, nullptr, &after);
                    // Tested before the count, so a disposition that was not put back gives 10 or
                    // 11 whether or not the handler ran.
                    if (after.sa_handler != d.disposition) return result + signal_not_restored;
                    return size_signals != 0 ? result + handler_called : result;
                },
                [&] {
                    std::signal(SIGXFSZ, d.disposition);
                    const rlimit limit{1000, 1000};
                    setrlimit(RLIMIT_FSIZE, &limit);
                });
            EXPECT_EQ(outcome.result, d.outcome) << c.name << ", " << d.what;
            EXPECT_EQ(read_file(target), previous_content) << c.name << ", " << d.what;
            EXPECT_EQ(folder.names(), std::vector<std::string>{std::string("old") + c.extension})
                << c.name << ", " << d.what;
        }
    }
}

// On Linux /dev/full can be opened, but writing to it fails with "no space left", so the error
// comes from the write and not from the open.
TEST(WriterFaults, DeviceThatIsFull) {
    for (const FaultCase& c : fault_cases) {
        if (c.writer == write_pic_image) continue; // it would write /dev/full.pic
        const ChildOutcome outcome =
            in_child([&] { return write_picture(c, "/dev/full", 64); }, [] {});
        EXPECT_EQ(outcome.result, 0) << c.name;
        expect_message(c, c.device_full, outcome.errors);
    }
    // The device must still be a character device: a writer that put a regular file in its place,
    // or removed it, would fail here.
    struct stat device;
    ASSERT_EQ(stat("/dev/full", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
}

// 300 characters exceed the 255 bytes that common Linux file systems allow for one name. No limit
// or user is changed, so this runs in the test process itself, with standard error captured by the
// test library.
TEST(WriterFaults, NameTooLongForTheSystem) {
    for (const FaultCase& c : fault_cases) {
        ScratchFolder folder;
        const std::string target = folder.file(std::string(300, 'n') + c.extension);
        testing::internal::CaptureStderr();
        EXPECT_EQ(write_picture(c, target, 16), 0) << c.name;
        expect_message(c, c.name_too_long, testing::internal::GetCapturedStderr());
        EXPECT_TRUE(folder.names().empty()) << c.name;
    }
}

TEST(WriterFaults, ReplacingAFileKeepsItsPermissions) {
    ScratchFolder folder;
    const std::string target = folder.file("kept.tga");
    write_file(target, previous_content);
    chmod(target.c_str(), 0640);
    // Fatal if it fails, since the checks after it would otherwise look at the old file.
    ASSERT_EQ(write_picture(fault_cases[1], target, 16), 1);
    struct stat written;
    ASSERT_EQ(stat(target.c_str(), &written), 0);
    EXPECT_EQ(written.st_mode & 0777, 0640u);
    const Bytes replaced = read_file(target);
    // 18 bytes is the length of a TGA header. Byte 2 of it is the image type, where 10 stands for
    // run-length coded true colour; the size check also guards that index.
    ASSERT_GE(replaced.size(), 18u);
    EXPECT_EQ(replaced[2], 10); // a run-length TGA in its place
}

TEST(WriterFaults, ALinkStaysALink) {
    ScratchFolder folder;
    ASSERT_EQ(mkdir(folder.file("real").c_str(), 0755), 0);
    write_file(folder.file("real/picture.tga"), previous_content);
    // The relative target is resolved from the folder that holds the link, not from the working
    // directory.
    ASSERT_EQ(symlink("real/picture.tga", folder.file("link.tga").c_str()), 0);
    ASSERT_EQ(write_picture(fault_cases[1], folder.file("link.tga"), 16), 1);
    struct stat link;
    // lstat looks at the link itself; stat would follow it and could not tell a link from a file
    // that replaced it.
    ASSERT_EQ(lstat(folder.file("link.tga").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(read_file(folder.file("real/picture.tga")).at(2), 10);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"link.tga", "real"}));
}

// A directory cannot be replaced by renaming a file onto it, so the writer has to report 0, keep
// the directory and leave no other entry beside it.
TEST(WriterFaults, AFolderInThePlaceOfTheFileStays) {
    ScratchFolder folder;
    const std::string target = folder.file("taken.bmp");
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    EXPECT_EQ(write_picture(fault_cases[5], target, 16), 0);
    struct stat kept;
    ASSERT_EQ(stat(target.c_str(), &kept), 0);
    EXPECT_TRUE(S_ISDIR(kept.st_mode));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"taken.bmp"});
}

TEST(WriterFaults, MemoryRunningOutWritesNothing) {
    // A row of this many pixels needs more memory than the process is given at once.
    constexpr int width = 40000;
    // One row of 40000 RGB pixels is 120,000 bytes at 8 bits and 240,000 at 16, both above this
    // limit of 65,536, while small allocations still succeed.
    constexpr size_t largest_block = 64 * 1024;
    // Made before any limit is set, because these vectors are themselves larger than the limit.
    const std::vector<uint8_t> pixels8(width * 3, 100), alpha8(width, 200);
    const std::vector<uint16_t> pixels16(width * 3, 1000), alpha16(width, 2000);
    for (const FaultCase& c : fault_cases) {
        ScratchFolder folder;
        const std::string target = folder.file(std::string("old") + c.extension);
        write_file(target, previous_content);
        const void* pixels = c.wide ? (const void*)pixels16.data() : (const void*)pixels8.data();
        const void* alpha = c.wide ? (const void*)alpha16.data() : (const void*)alpha8.data();
        const int option = c.writer == write_jpeg_image ? 90 : 1;
        auto write = [&](const std::string& path) {
            return c.writer(path.c_str(), "", 1.0f, pixels, 3, alpha, 1, width, 1, option, 0, 0);
        };
        int result = -1;
        try {
            // The limit lasts only for this block. It is lifted before the catch body runs, so
            // reporting the failure can allocate freely; result then keeps its -1 and fails the
            // check below as well.
            const AllocationLimit limit(largest_block);
            result = write(target);
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << c.name << ": std::bad_alloc escaped";
        }
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_EQ(read_file(target), previous_content) << c.name;
        EXPECT_EQ(folder.names(), std::vector<std::string>{std::string("old") + c.extension})
            << c.name;
        // Given the memory, the same picture is written.
        EXPECT_EQ(write(folder.file(std::string("new") + c.extension)), 1) << c.name;
    }
}

} // namespace
