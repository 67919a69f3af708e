// The tokens of strand and fur files: whitespace-separated words, each read within a bound, and
// the numbers they hold.
#pragma once

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

// The first line of a strand file is skipped up to this many characters; the rest of a longer
// one is read as the following tokens.
inline constexpr int skipped_first_line = 1023;
// No number is written longer than this; a longer token is not a number.
inline constexpr std::size_t longest_number = 4096;

// Whitespace-separated tokens of a strand file, each read within longest_number characters.
class StrandTokens {
public:
    enum class Result { number, end, not_a_number };

    explicit StrandTokens(std::FILE* file) : file_(file) {}

    void skip_first_line() {
        for (int read = 0; read < skipped_first_line; ++read) {
            int c = std::getc(file_);
            if (c == EOF || c == '\n')
                return;
        }
    }

    // The next token, or false at the end of the file. A token is read no further than
    // longest_number characters: a longer one is overlong, and the reading stops there (on an
    // endless stream it would never end).
    bool next() {
        token_.clear();
        overlong_ = false;
        int c = std::getc(file_);
        while (c != EOF && std::isspace(c))
            c = std::getc(file_);
        if (c == EOF)
            return false;
        for (; c != EOF && !std::isspace(c); c = std::getc(file_)) {
            if (token_.size() == longest_number) {
                overlong_ = true;
                break;
            }
            token_.push_back(static_cast<char>(c));
        }
        return true;
    }

    bool overlong() const { return overlong_; }

    // An integer as "%i" writes it (base 0: decimal, 0x hexadecimal or 0 octal) or in the base
    // given, with an optional sign.
    Result next_integer(long long& value, int base = 0) {
        if (!next())
            return Result::end;
        if (overlong_ || token_.empty())
            return Result::not_a_number;
        char* end = nullptr;
        errno = 0;
        value = std::strtoll(token_.c_str(), &end, base);
        bool whole = end == token_.c_str() + token_.size();
        return whole && errno == 0 ? Result::number : Result::not_a_number;
    }

    Result next_float(float& value) {
        if (!next())
            return Result::end;
        if (overlong_ || token_.empty())
            return Result::not_a_number;
        char* end = nullptr;
        value = std::strtof(token_.c_str(), &end);
        return end == token_.c_str() + token_.size() ? Result::number : Result::not_a_number;
    }

    const std::string& token() const { return token_; }

private:
    std::FILE* file_;
    std::string token_;
    bool overlong_ = false;
};
