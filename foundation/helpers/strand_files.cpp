/*
 * Turns a parameter text and a frame number into a strand file name, and reads such a file into
 * strands of points. The name path first runs the text through the linktab.ini lines, where the
 * first match wins, then cuts the old suffixes and appends the new frame. The reading path pulls
 * tokens one after another from a single stream, so a count or coordinate taken out of order would
 * shift everything after it. Reading stops at the first token it cannot use and returns the
 * strands completed so far.
 */
#include "strand_files.h"

#include "renderer_messages.h"
#include "strand_tokens.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// The longest linktab.ini line that is read, in a buffer of 1024 bytes; a longer one is skipped
// whole.
constexpr std::size_t longest_linktab_line = 1023;

// A line of exactly 1023 characters still counts as line; one of 1024 is overlong.
enum class LinktabRead { line, overlong, end };

// The next line of a linktab.ini into piece, without its line feed. A longer line is read to its
// end a character at a time and nothing of it is kept, so no line is ever held whole.
LinktabRead read_linktab_line(std::FILE* file, std::array<char, longest_linktab_line + 1>& piece,
                              std::size_t& length) {
    length = 0;
    bool overlong = false;
    int c = std::getc(file);
    if (c == EOF) return LinktabRead::end;
    for (; c != EOF && c != '\n'; c = std::getc(file)) {
        if (length < longest_linktab_line)
            piece[length++] = static_cast<char>(c);
        else
            overlong = true;
    }
    return overlong ? LinktabRead::overlong : LinktabRead::line;
}

// The carriage return counts as blank so that a line ending in CR LF does not leave one on the old
// prefix, which would then match no name.
bool is_linktab_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void to_slashes(std::string& text) {
    for (char& c : text)
        if (c == '\\')
            c = '/';
}

// Must be called before another token is read, since the message quotes the token that failed.
// Strands are numbered from 1.
void report_stop(const std::string& name, const StrandTokens& tokens, StrandTokens::Result result,
                 std::size_t strand, std::size_t kept) {
    if (result == StrandTokens::Result::end)
        mi_warning("Strand file \"%s\" ends early, in strand %zu: %zu complete strands kept\n",
                   name.c_str(), strand, kept);
    else
        mi_warning("Strand file \"%s\": \"%.40s\" in strand %zu is not a number: %zu complete "
                   "strands kept\n",
                   name.c_str(), tokens.token().c_str(), strand, kept);
}

} // namespace

void to_backslashes(std::string& text) {
    for (char& c : text)
        if (c == '/')
            c = '\\';
}

// For example, the line "D:\new C:\old" turns "C:/old/hair.5.kxh" into "D:/new/hair.5.kxh". Both
// texts are compared with backslashes, and the comparison is case-sensitive.
bool match_linktab_line(std::string_view line_text, std::string_view name_text,
                        std::string& out) {
    std::string line(line_text);
    std::string name(name_text);
    to_backslashes(line);
    to_backslashes(name);

    std::size_t p = 0;
    while (p < line.size() && is_linktab_blank(line[p]))
        ++p;
    if (p == line.size())
        return false; // a blank line would map every name
    if (line.size() - p > 3 && line[p + 3] == '!')
        line.erase(p + 3, 1); // C:\!data is read as C:\data

    // The new prefix ends at the first blank outside double quotes; the quotes only group.
    std::string new_prefix;
    bool quoted = false;
    for (; p < line.size(); ++p) {
        char c = line[p];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && is_linktab_blank(c))
            break;
        else
            new_prefix.push_back(c);
    }

    // The old prefix is the whole remainder, trimmed at both ends: inner blanks belong to it and
    // quotes in it are literal, unlike in the new prefix.
    std::size_t old_begin = p;
    while (old_begin < line.size() && is_linktab_blank(line[old_begin]))
        ++old_begin;
    std::size_t old_end = line.size();
    while (old_end > old_begin && is_linktab_blank(line[old_end - 1]))
        --old_end;
    std::string_view old_prefix = std::string_view(line).substr(old_begin, old_end - old_begin);

    if (!name.starts_with(old_prefix))
        return false;
    // Swapping separators keeps the length, so the old prefix's size cuts the name at the right
    // place.
    out = new_prefix + name.substr(old_prefix.size());
    to_slashes(out);
    return true;
}

// Scans back from the end and stops at a separator or the second dot: "a.b.5.kxh" becomes "a.b",
// while "dir.1/hair" stays whole. The first character is never tested, so a leading dot survives,
// and names under four characters are left alone.
void strip_frame_suffix(std::string& name) {
    if (name.size() < 4)
        return;
    std::size_t cut = std::string::npos;
    int dots = 0;
    for (std::size_t i = name.size() - 1; i >= 1 && dots < 2; --i) {
        if (name[i] == '/' || name[i] == '\\')
            break;
        if (name[i] == '.') {
            ++dots;
            cut = i;
        }
    }
    if (cut != std::string::npos)
        name.resize(cut);
}

std::string map_through_linktab(const std::string& text) {
    const char* location = std::getenv("SI_LOCATION");
    if (location == nullptr || *location == '\0')
        return text;
    std::string path = location;
    if (path.back() != '/' && path.back() != '\\')
        path.push_back('/');
    path += "linktab.ini";

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> linktab(std::fopen(path.c_str(), "r"),
                                                            std::fclose);
    if (!linktab) return text;
    std::array<char, longest_linktab_line + 1> piece;
    std::size_t length = 0;
    std::string mapped;
    for (LinktabRead read;
         (read = read_linktab_line(linktab.get(), piece, length)) != LinktabRead::end;) {
        if (read == LinktabRead::line &&
            match_linktab_line(std::string_view(piece.data(), length), text, mapped))
            return mapped;
    }
    return text;
}

// Mapping comes before the cut, so old prefixes are compared with the full text. With frame 12, an
// unmapped "skin/hair.1.kxh" gives "skin/hair.12.kxh".
std::string strand_file_name(const std::string& text, int frame) {
    std::string name = map_through_linktab(text);
    strip_frame_suffix(name);
    return name + "." + std::to_string(frame) + ".kxh";
}

std::vector<FileStrand> read_strand_points(const std::string& name) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "r"),
                                                         std::fclose);
    if (!file)
        return {};
    return read_strand_stream(file.get(), name);
}

// The caller keeps ownership of the stream, which is not closed here. Expected order: a first
// line, one word that is ignored, the strand count, then for each strand its segment count and
// coordinates.
std::vector<FileStrand> read_strand_stream(std::FILE* file, const std::string& name) {
    using Result = StrandTokens::Result;
    std::vector<FileStrand> strands;
    StrandTokens tokens(file);
    tokens.skip_first_line();
    long long strand_count = 0;
    if (!tokens.next())
        return strands; // an empty file has no strands
    // Reading stopped inside the word, so the next token would be its remainder instead of the
    // strand count.
    if (tokens.overlong()) {
        mi_warning("Strand file \"%s\": the word \"%.40s\" before the strand count is longer "
                   "than %zu characters\n",
                   name.c_str(), tokens.token().c_str(), longest_number);
        return strands;
    }
    Result result = tokens.next_integer(strand_count);
    if (result == Result::not_a_number) {
        mi_warning("Strand file \"%s\": the strand count \"%.40s\" is not a number\n",
                   name.c_str(), tokens.token().c_str());
        return strands;
    }
    if (result == Result::end || strand_count < 1)
        return strands;

    // The count only bounds the strands: storage grows with what the file really holds.
    for (long long strand = 1; strand <= strand_count; ++strand) {
        long long segments = 0;
        result = tokens.next_integer(segments);
        if (result != Result::number) {
            report_stop(name, tokens, result, strand, strands.size());
            return strands;
        }
        // A strand of 2 segments has 3 points, hence 9 coordinates. A negative count is taken as 0
        // and still reads one point. Adding 1 in unsigned arithmetic keeps the largest count from
        // overflowing.
        std::uint64_t point_count = static_cast<std::uint64_t>(std::max(segments, 0LL)) + 1;
        FileStrand read;
        bool finite = true;
        for (std::uint64_t point = 0; point < point_count; ++point) {
            Vector3 p;
            for (float* coordinate : {&p.x, &p.y, &p.z}) {
                result = tokens.next_float(*coordinate);
                if (result != Result::number) {
                    report_stop(name, tokens, result, strand, strands.size());
                    return strands;
                }
                // Words such as "nan" and "inf" parse as numbers, and an overflowing one such as
                // "1e99" becomes infinite. The strand is still read to its end so that the next
                // one starts at its own segment count.
                finite = finite && std::isfinite(*coordinate);
            }
            read.points.push_back(p);
        }
        if (finite)
            strands.push_back(std::move(read));
        else
            mi_warning("Strand file \"%s\": strand %lld has a coordinate that is not finite and "
                       "is left out\n",
                       name.c_str(), strand);
    }
    return strands;
}
