/*
 * Prints each message on standard error and keeps it in a process-wide list. One mutex covers the
 * list, the print switch and the printing itself, so messages from several threads come out whole
 * and in the order they are stored.
 */
#include "messages.h"

#include <cstdio>
#include <mutex>

namespace stand_in {

namespace {
std::mutex lock;
std::vector<Message> captured;
bool printed = true;
} // namespace

void report(const std::string& kind, const std::string& text) {
    std::lock_guard<std::mutex> hold(lock);
    captured.push_back({kind, text});
    if (printed) {
        const bool ends_line = !text.empty() && text.back() == '\n';
        std::fprintf(stderr, "%s: %s%s", kind.c_str(), text.c_str(), ends_line ? "" : "\n");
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
