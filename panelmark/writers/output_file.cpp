#include "output_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t stream_buffer_size = 1 << 17;

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A short name of its own, so that a target name near the system's limit still gets one.
std::string temporary_name(const std::string& folder, unsigned attempt) {
    static std::atomic<unsigned long> counter{0};
    unsigned long long mix = static_cast<unsigned long long>(getpid()) * 0x9E3779B97F4A7C15ull ^
                             static_cast<unsigned long long>(
                                 std::chrono::steady_clock::now().time_since_epoch().count()) ^
                             (counter.fetch_add(1) << 20) ^ attempt;
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = folder + "/.writing-";
    for (int i = 0; i < 10; ++i) {
        name += digits[mix % 36];
        mix /= 36;
    }
    return name;
}

// While any file is open for writing, a SIGXFSZ that would end the process is ignored: a write
// past the file-size limit then fails with EFBIG and the file is given up like any other failed
// write, instead of the process ending with the temporary file left behind. A handler or an
// ignore the program set stays as it is. The disposition belongs to the whole process, so it is
// counted: the first file opened saves the one in force, the last one closed puts it back,
// whichever threads they are written on.
class FileSizeSignal {
  public:
    static void hold() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (holders_++ > 0) return;
        replaced_ = ::sigaction(SIGXFSZ, nullptr, &saved_) == 0 &&
                    (saved_.sa_flags & SA_SIGINFO) == 0 && saved_.sa_handler == SIG_DFL;
        if (!replaced_) return;
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, nullptr);
    }
    static void release() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (--holders_ == 0 && replaced_) ::sigaction(SIGXFSZ, &saved_, nullptr);
    }

  private:
    static inline std::mutex mutex_;
    static inline int holders_ = 0;
    static inline bool replaced_ = false;
    static inline struct sigaction saved_ = {};
};

} // namespace

OutputFile::~OutputFile() {
    abandon();
}

bool OutputFile::open(const std::string& target, Buffering buffering) {
    abandon();
    failed_ = false;
    if (target.empty()) return false;
    target_ = target;
    int descriptor = -1;
    struct stat existing;
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    // A link to a file stays a link: the file it names is the one replaced.
    struct stat link;
    if (exists && S_ISREG(existing.st_mode) && ::lstat(target.c_str(), &link) == 0 &&
        S_ISLNK(link.st_mode)) {
        if (char* resolved = ::realpath(target.c_str(), nullptr)) {
            target_ = resolved;
            std::free(resolved);
        }
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        descriptor = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    } else {
        const std::string folder = folder_of(target_);
        for (unsigned attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
            temporary_ = temporary_name(folder, attempt);
            descriptor = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor < 0 && errno != EEXIST) break;
        }
        if (descriptor < 0) temporary_.clear();
        // The replacement keeps the owner and permissions of the file it replaces, where it may.
        if (descriptor >= 0 && exists) {
            (void)::fchown(descriptor, existing.st_uid, existing.st_gid);
            (void)::fchmod(descriptor, existing.st_mode & 07777);
        }
    }
    if (descriptor < 0) return false;
    file_ = ::fdopen(descriptor, "wb");
    if (file_ == nullptr) {
        ::close(descriptor);
        abandon();
        return false;
    }
    FileSizeSignal::hold();
    holds_size_signal_ = true;
    if (buffering == unbuffered) {
        std::setvbuf(file_, nullptr, _IONBF, 0);
    } else {
        buffer_.reset(new (std::nothrow) char[stream_buffer_size]);
        if (buffer_) std::setvbuf(file_, buffer_.get(), _IOFBF, stream_buffer_size);
    }
    return true;
}

bool OutputFile::write(const void* data, size_t size) {
    if (file_ == nullptr || failed_) return false;
    if (size != 0 && std::fwrite(data, 1, size, file_) != size) failed_ = true;
    return !failed_;
}

bool OutputFile::seek(uint64_t offset) {
    if (file_ == nullptr || failed_) return false;
    if (offset > static_cast<uint64_t>(INT64_MAX) ||
        ::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0)
        failed_ = true;
    return !failed_;
}

bool OutputFile::finish() {
    if (file_ == nullptr) return false;
    if (std::fflush(file_) != 0 || std::ferror(file_)) failed_ = true;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    buffer_.reset();
    release_size_signal();
    if (!closed) failed_ = true;
    if (!temporary_.empty()) {
        if (!failed_ && std::rename(temporary_.c_str(), target_.c_str()) != 0) failed_ = true;
        if (failed_) ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    return !failed_;
}

void OutputFile::abandon() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    buffer_.reset();
    release_size_signal();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

void OutputFile::release_size_signal() {
    if (!holds_size_signal_) return;
    holds_size_signal_ = false;
    FileSizeSignal::release();
}
