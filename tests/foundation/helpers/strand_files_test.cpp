// Strand-file names through linktab.ini and the frame suffix, and the strand reader on good and
// malformed files.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fake_host.h"
#include "strand_files.h"

namespace {

namespace fs = std::filesystem;

// A folder of the test's own, which SI_LOCATION names.
class StrandFiles : public ::testing::Test {
protected:
    // Clears what the fake host recorded before, so the message checks in a test see that test's
    // messages alone.
    void SetUp() override {
        reset_fake_host();
        std::string pattern = (fs::temp_directory_path() / "strand_files-XXXXXX").string();
        // mkdtemp writes the generated name over the six X's, so it needs the string's own
        // writable buffer. On failure the assertion leaves SetUp before folder is set, and gtest
        // skips the test body.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        setenv("SI_LOCATION", folder.c_str(), 1);
    }
    // The variable is process-wide, so it is unset here; otherwise later tests would look for
    // linktab.ini in a deleted folder.
    void TearDown() override {
        unsetenv("SI_LOCATION");
        fs::remove_all(folder);
    }
    // Replaces an earlier file of the same name. Binary mode keeps line ends as given, and the
    // temporary stream closes at the end of its statement, so the content is complete before the
    // path is returned.
    std::string write(const std::string& file_name, const std::string& content) {
        std::string path = (fs::path(folder) / file_name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // Holds the path without a trailing separator; LocationWithOrWithoutItsSeparator adds one
    // itself.
    std::string folder;
};

// One linktab line tried on one name; mapped counts only where matches is true.
struct LinktabCase {
    const char* line;
    const char* name;
    bool matches;
    const char* mapped;
};

TEST(LinktabLine, MapsNamesThatBeginWithTheOldPrefix) {
    // In the first case the name loses /net/projects, and the remaining /fur/cat.kxh goes behind
    // the new prefix, giving D:/projects/fur/cat.kxh. Backslashes in line and name come out as
    // slashes, and the prefix comparison heeds case, so /Net does not match /net.
    const LinktabCase cases[] = {
        {"D:\\projects /net/projects", "/net/projects/fur/cat.kxh", true, "D:/projects/fur/cat.kxh"},
        {"D:\\projects /net/projects", "/other/cat", false, ""},
        {"D:\\projects /net/projects", "\\net\\projects\\cat", true, "D:/projects/cat"},
        {"D:\\projects /Net/projects", "/net/projects/cat", false, ""},
        // No old prefix: every name, whole, after the new prefix.
        {"X:\\new", "/a/b", true, "X:/new/a/b"},
        {"X:\\new  \t\r\n", "/a/b", true, "X:/new/a/b"},
        // The quotes group the blank into the new prefix and are not part of the name.
        {"\"D:\\my projects\" /net/projects", "/net/projects/cat", true, "D:/my projects/cat"},
        // The old prefix may hold blanks; blanks around it are not part of it.
        {"N:\\x \t /my dir  \r\n", "/my dir/f", true, "N:/x/f"},
        // A fourth character '!' is dropped.
        {"C:\\!data /net/data", "/net/data/x", true, "C:/data/x"},
        {"  C:\\!data /net/data", "/net/data/x", true, "C:/data/x"},
        // Blank lines match nothing.
        {"", "/a/b", false, ""},
        {" \t \r\n", "/a/b", false, ""},
    };
    for (const LinktabCase& c : cases) {
        // The marker shows that a line that does not match leaves the output string alone.
        std::string out = "untouched";
        EXPECT_EQ(match_linktab_line(c.line, c.name, out), c.matches) << c.line << " | " << c.name;
        EXPECT_EQ(out, c.matches ? c.mapped : "untouched") << c.line << " | " << c.name;
    }
}

TEST(FrameSuffix, CutsUpToTwoSuffixesOfTheLastComponent) {
    // a.b.c.d loses .d and then .c, and stops at two cuts. A dot with fewer than two characters
    // before it stays, so .abc and a.c are unchanged while ab.c becomes ab. Dots in folder names
    // do not count.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\fur\\hair.0012.kxh", "C:\\fur\\hair"},
        {"C:\\fur\\hair.kxh", "C:\\fur\\hair"},
        {"C:\\fur\\hair", "C:\\fur\\hair"},
        {"/fur/hair.0012.kxh", "/fur/hair"},
        {"a.b.c.d", "a.b"},
        {"C:\\fur.d\\hair", "C:\\fur.d\\hair"},
        {"/fur.d/hair", "/fur.d/hair"},
        {".abc", ".abc"},
        {"ab", "ab"},
        {"a.c", "a.c"},
        {"ab.c", "ab"},
    };
    for (const auto& [name, stripped] : cases) {
        std::string text = name;
        strip_frame_suffix(text);
        EXPECT_EQ(text, stripped) << name;
    }
}

TEST_F(StrandFiles, NamesThroughTheFirstMatchingLine) {
    // The blank lines must not count as an empty prefix that matches every name.
    // /net/projects/fur/cat.kxh fits both mapping lines, so the D: result shows that the earlier
    // one wins.
    write("linktab.ini", "\n   \nD:\\projects /net/projects\nE:\\late /net\n");
    EXPECT_EQ(strand_file_name("/net/projects/fur/cat.kxh", 12), "D:/projects/fur/cat.12.kxh");
    EXPECT_EQ(strand_file_name("/net/other/cat", 3), "E:/late/other/cat.3.kxh");
    EXPECT_EQ(strand_file_name("/other/cat", 12), "/other/cat.12.kxh");
    // The old frame number is cut before the new one is added, and the new one is written with its
    // sign and without padding.
    EXPECT_EQ(strand_file_name("/other/cat.0001.kxh", -3), "/other/cat.-3.kxh");
    EXPECT_TRUE(fake_host_messages().empty());
}

TEST_F(StrandFiles, LocationWithOrWithoutItsSeparator) {
    write("linktab.ini", "M:\\mapped /net\n");
    setenv("SI_LOCATION", (folder + "/").c_str(), 1);
    EXPECT_EQ(map_through_linktab("/net/cat"), "M:/mapped/cat");
    setenv("SI_LOCATION", folder.c_str(), 1);
    EXPECT_EQ(map_through_linktab("/net/cat"), "M:/mapped/cat");
}

TEST_F(StrandFiles, NoMappingLeavesTheTextAsItIs) {
    EXPECT_EQ(map_through_linktab("/net/cat"), "/net/cat"); // no linktab.ini
    // The file now exists in the test folder, so the unchanged names below come from the empty or
    // unset variable and not from a missing file.
    write("linktab.ini", "M:\\mapped /net\n");
    setenv("SI_LOCATION", "", 1);
    EXPECT_EQ(map_through_linktab("/net/cat"), "/net/cat");
    unsetenv("SI_LOCATION");
    EXPECT_EQ(map_through_linktab("/net/cat"), "/net/cat");
}

TEST_F(StrandFiles, LongLinktabLinesAreSkippedWhole) {
    // Read in pieces, the first 1023 characters would map /net/cat to Q:/q/cat.
    write("linktab.ini", "Q:\\q /net" + std::string(1100, ' ') + "zzz\nR:\\r /net\n");
    // The first line has 9 + 1100 + 3 = 1112 characters. Neither its beginning nor its zzz
    // remainder may act as a line, so the second line does the mapping.
    EXPECT_EQ(map_through_linktab("/net/cat"), "R:/r/cat");
    // 9 characters and 1014 blanks make 1023, the longest line still used. The blanks at the end
    // are not part of the old prefix.
    write("linktab.ini", "Q:\\q /net" + std::string(1014, ' ') + "\n"); // 1023: still read
    EXPECT_EQ(map_through_linktab("/net/cat"), "Q:/q/cat");
}

// ru_maxrss is a high-water mark, in KiB on Linux, so the difference of two calls tells how far
// the peak rose between them.
long peak_resident_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A linktab.ini that is a pipe, fed a line of 32 MiB without a line feed: it is read in pieces,
// never held whole, and the line after it still maps.
TEST_F(StrandFiles, ALinktabLineWithoutEndIsReadInPieces) {
    const std::string path = (fs::path(folder) / "linktab.ini").string();
    // The pipe must exist before the writer starts, since fopen with "w" would create a regular
    // file in its place.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::signal(SIGPIPE, SIG_IGN); // a reader that stops early must not end the test
    constexpr std::size_t line_length = std::size_t{32} << 20;
    // Opening a pipe for writing waits for a reader, and its buffer is far smaller than the line,
    // so writing and reading need separate threads. The lambda uses path and line_length by
    // reference; both outlive it because of the join below.
    std::thread writer([&] {
        std::FILE* pipe = std::fopen(path.c_str(), "w");
        if (!pipe) return;
        const std::string piece(std::size_t{1} << 16, 'x');
        // Writes 512 pieces of 64 KiB from one small buffer, so the writer itself adds little to
        // the measured peak.
        for (std::size_t written = 0; written < line_length; written += piece.size())
            std::fwrite(piece.data(), 1, piece.size(), pipe);
        // The leading line feed ends the long line; the mapping then stands on a line of its own.
        std::fputs("\nR:\\r /net\n", pipe);
        std::fclose(pipe);
    });
    const long before = peak_resident_kib();
    EXPECT_EQ(map_through_linktab("/net/cat"), "R:/r/cat");
    // With SIGPIPE ignored, writes to a closed pipe merely fail and the loop still finishes, so
    // the join returns even if the reader stopped early.
    writer.join();
    // 8 << 10 KiB is 8 MiB, a quarter of the line: a reader that stored the line whole would
    // exceed it.
    EXPECT_LT(peak_resident_kib() - before, 8 << 10);
}

// point_counts has one entry for each strand kept, in file order. A message is a printf format
// whose single %s takes the file's path.
struct StrandCase {
    const char* what;
    std::string content;
    std::vector<std::size_t> point_counts;
    const char* message; // the one warning expected, or null
};

// The leading blank separates the first point from the segment count written before it; points(2)
// gives " 1 2 3 1 2 3" and a line feed.
std::string points(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " 1 2 3";
    return text + "\n";
}

TEST_F(StrandFiles, ReadsGoodAndMalformedFiles) {
    // After the first line come a word and the strand count, then for each strand a segment count
    // n and n + 1 points. So 010, read as octal 8, needs 9 points, 0x2 needs 3, and a negative
    // count still takes one point. A strand that breaks off or holds a bad number ends the reading
    // with the earlier strands kept; one with a coordinate that is not finite is dropped alone,
    // and reading goes on.
    const StrandCase cases[] = {
        {"good", "hairs\nhair 2\n1 0 0 0 1 1 1\n0 2 2 2\ntrailing text", {2, 1}, nullptr},
        {"count across lines", "x\nword\n2\n0 1 2 3\n\n0\n4 5 6", {1, 1}, nullptr},
        {"octal and hex counts", "x\nw 2\n010" + points(9) + "0x2" + points(3), {9, 3}, nullptr},
        {"negative segment count", "x\nw 1\n-4 1 2 3\n", {1}, nullptr},
        {"strand count 0", "x\nw 0\n0 1 2 3\n", {}, nullptr},
        {"negative strand count", "x\nw -2\n0 1 2 3\n", {}, nullptr},
        {"empty file", "", {}, nullptr},
        {"first line only", "only a title\n", {}, nullptr},
        {"huge strand count", "x\nw 2147483648\n0 1 2 3\n", {1},
         "Strand file \"%s\" ends early, in strand 2: 1 complete strands kept\n"},
        {"huge segment count", "x\nw 2\n0 1 2 3\n2147483648 1 2 3\n", {1},
         "Strand file \"%s\" ends early, in strand 2: 1 complete strands kept\n"},
        {"end inside a point", "x\nw 2\n1 0 0 0 1 1\n", {},
         "Strand file \"%s\" ends early, in strand 1: 0 complete strands kept\n"},
        {"bad coordinate", "x\nw 3\n0 1 2 3\n1 0 0 zz 1 1 1\n0 1 2 3\n", {1},
         "Strand file \"%s\": \"zz\" in strand 2 is not a number: 1 complete strands kept\n"},
        {"number with a tail", "x\nw 2\n0 1 2 3\n1x 0 0 0 1 1 1\n", {1},
         "Strand file \"%s\": \"1x\" in strand 2 is not a number: 1 complete strands kept\n"},
        {"bad strand count", "x\nw many\n0 1 2 3\n", {},
         "Strand file \"%s\": the strand count \"many\" is not a number\n"},
        {"NaN point", "x\nw 2\n1 0 0 0 nan 1 1\n0 4 5 6\n", {1},
         "Strand file \"%s\": strand 1 has a coordinate that is not finite and is left out\n"},
        {"overflowing point", "x\nw 2\n0 1 2 3\n0 1e39 0 0\n", {1},
         "Strand file \"%s\": strand 2 has a coordinate that is not finite and is left out\n"},
        {"long first line", std::string(1500, 'x') + " 1\n0 1 2 3\n", {1}, nullptr},
        {"long number", "x\nw 1\n0 " + std::string(5000, '1') + " 2 3\n", {},
         "Strand file \"%s\": \"1111111111111111111111111111111111111111\" in strand 1 is not a "
         "number: 0 complete strands kept\n"},
    };
    for (const StrandCase& c : cases) {
        // All cases share one fixture, so messages of the previous case must go before the next is
        // read.
        forget_fake_host_messages();
        std::string path = write("hair.1.kxh", c.content);
        std::vector<FileStrand> strands = read_strand_points(path);
        std::vector<std::size_t> counts;
        for (const FileStrand& strand : strands)
            counts.push_back(strand.points.size());
        EXPECT_EQ(counts, c.point_counts) << c.what;
        std::vector<std::string> expected;
        if (c.message) {
            char text[512];
            std::snprintf(text, sizeof text, c.message, path.c_str());
            expected.push_back(std::string("mi_warning: ") + text);
        }
        // Comparing the whole list also makes a second warning fail, and any warning at all where
        // message is null.
        EXPECT_EQ(fake_host_messages(), expected) << c.what;
    }
}

// A stream that never ends: a start, then one character over and over. It ends after 16 MiB only
// so that a reader that does not stop still returns.
struct EndlessStream {
    std::string start;
    char repeated;
    // Both the position in the stream and the number of characters given out; the test reads it
    // afterwards to see how far the reader went.
    std::size_t handed = 0;

    // Static because fopencookie takes a plain function and hands the object back as the cookie.
    static ssize_t read(void* cookie, char* buffer, std::size_t size) {
        auto& s = *static_cast<EndlessStream*>(cookie);
        // Returning 0 signals end of file to stdio.
        if (s.handed >= (std::size_t{16} << 20)) return 0;
        for (std::size_t i = 0; i < size; ++i, ++s.handed)
            buffer[i] = s.handed < s.start.size() ? s.start[s.handed] : s.repeated;
        return static_cast<ssize_t>(size);
    }
};

// A token without end: the reader stops once it is too long to be a number, with one message.
TEST(StrandStream, AnEndlessTokenEndsTheReading) {
    struct Case {
        const char* what;
        EndlessStream stream;
        std::size_t strands;
        const char* message;
    };
    // Not const, because reading advances handed inside each case's stream.
    Case cases[] = {
        {"in a point",
         {"x\nw 2\n0 1 2 3\n1 4 ", '7'},
         1,
         "Strand file \"endless.1.kxh\": \"7777777777777777777777777777777777777777\" in strand 2 "
         "is not a number: 1 complete strands kept\n"},
        {"the word",
         {"title\n", 'w'},
         0,
         "Strand file \"endless.1.kxh\": the word \"wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\" "
         "before the strand count is longer than 4096 characters\n"},
    };
    for (Case& c : cases) {
        // This test has no fixture, so it resets the fake host itself.
        reset_fake_host();
        // No close function is given, so fclose leaves the stream object in place and handed can
        // still be checked.
        std::FILE* file =
            fopencookie(&c.stream, "r", {EndlessStream::read, nullptr, nullptr, nullptr});
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(read_strand_stream(file, "endless.1.kxh").size(), c.strands) << c.what;
        std::fclose(file);
        // 64 KiB leaves room for the 4096-character limit and stdio's read-ahead, yet lies far
        // below the 16 MiB at which the stream would end by itself.
        EXPECT_LT(c.stream.handed, std::size_t{64} << 10) << c.what;
        EXPECT_EQ(fake_host_messages(),
                  std::vector<std::string>{std::string("mi_warning: ") + c.message})
            << c.what;
    }
}

TEST_F(StrandFiles, KeepsThePointsInFileOrder) {
    std::string path = write("hair.1.kxh", "x\nw 1\n2 0 0 0 0.5 1 -2 1e-3 2 4\n");
    std::vector<FileStrand> strands = read_strand_points(path);
    // Fatal, as the indexing below needs the strand to exist.
    ASSERT_EQ(strands.size(), 1u);
    const std::vector<Vector3>& p = strands[0].points;
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[1].x, 0.5f);
    EXPECT_EQ(p[1].z, -2.0f);
    EXPECT_EQ(p[2].x, 1e-3f);
    EXPECT_EQ(p[2].z, 4.0f);
}

// Unlike a malformed file, an absent one is passed over silently, so an empty result alone does
// not tell it from a file with no strands.
TEST_F(StrandFiles, MissingFileGivesNoStrandsAndNoMessage) {
    EXPECT_TRUE(read_strand_points(folder + "/absent.1.kxh").empty());
    EXPECT_TRUE(fake_host_messages().empty());
}

} // namespace
