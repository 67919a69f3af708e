// A file that replaces its target only once it is complete. It is written under a temporary name
// in the target's folder and renamed over the target by finish(); a failure at any step leaves the
// previous file as it was and no partial file behind. A target that exists and is not a regular
// file (a device or a pipe) is written in place, since it cannot be replaced by renaming. While a
// file is open, a write past the process's file-size limit fails instead of ending the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class OutputFile {
  public:
    enum Buffering { buffered, unbuffered };

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // abandons an unfinished file

    bool open(const std::string& target, Buffering buffering = buffered);
    bool write(const void* data, size_t size);
    bool seek(uint64_t offset);
    // The open stream, for libraries that write through stdio themselves.
    std::FILE* stream() { return file_; }
    // Marks the file as failed from outside (a library reported a write error).
    void set_failed() { failed_ = true; }
    bool failed() const { return failed_; }
    // Flushes, closes and renames; false (and nothing replaced) when any step failed.
    bool finish();
    // Closes and removes the unfinished file.
    void abandon();

  private:
    void release_size_signal();

    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    std::string target_;
    std::string temporary_; // empty when writing the target in place
    bool failed_ = false;
    bool holds_size_signal_ = false;
};
