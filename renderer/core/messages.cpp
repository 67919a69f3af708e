#include "messages.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace stand_in {

namespace {
std::mutex lock;
std::vector<Message> captured;
bool printed = true;
} // namespace

void report(const std::string& kind, const std::string& text) {
    report(kind.c_str(), text.c_str());
}

void report(const char* kind, const char* text) noexcept {
    std::lock_guard<std::mutex> hold(lock);
    try {
        captured.push_back({kind, text});
    } catch (const std::bad_alloc&) {
    }
    if (printed) {
        const size_t length = std::strlen(text);
        const bool ends_line = length > 0 && text[length - 1] == '\n';
        std::fprintf(stderr, "%s: %s%s", kind, text, ends_line ? "" : "\n");
    }
}

std::vector<Message> captured_messages() {
    std::lock_guard<std::mutex> hold(lock);
    return captured;
}

void clear_captured_messages() {
    std::lock_guard<std::mutex> hold(lock);
    captured.clear();
}

void set_messages_printed(bool on) {
    std::lock_guard<std::mutex> hold(lock);
    printed = on;
}

} // namespace stand_in
