/*
 * Prints messages on standard error, keeps a copy of each, and draws a progress bar on the same
 * terminal line. One mutex guards the list, the print switch and the bar's state, so threads may
 * report at once. A message first ends an open bar's line, and the next drawing starts on a fresh
 * one.
 */
#include "messages.h"

#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace stand_in {

namespace {
std::mutex lock;
std::vector<Message> captured;
bool printed = true;
bool progress_line_open = false; // a bar on the terminal's last line, not yet ended
// -1 equals no percentage, so a new bar is drawn even at 0%.
int shown_percent = -1;
} // namespace

void report(const std::string& kind, const std::string& text) {
    std::lock_guard<std::mutex> hold(lock);
    captured.push_back({kind, text});
    if (printed) {
        if (progress_line_open) std::fputc('\n', stderr);
        progress_line_open = false;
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

void report_progress(const std::string& what, int done, int total) {
    static const bool terminal = isatty(fileno(stderr));
    std::lock_guard<std::mutex> hold(lock);
    const bool finished = done >= total;
    if (!terminal) {
        if (finished) std::fprintf(stderr, "%s rendered\n", what.c_str());
        return;
    }
    const int percent = finished ? 100 : done * 100 / total;
    if (percent == shown_percent && !finished) return;
    shown_percent = finished ? -1 : percent;
    // With 1 of 3 done, 13 of the 40 cells fill at 33%. 0 of 0 counts as finished, so nothing
    // divides by zero.
    const int width = 40, filled = finished ? width : done * width / total;
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", what.c_str(), filled,
                 "########################################", width - filled, "", percent);
    progress_line_open = !finished;
    if (finished) std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace stand_in
