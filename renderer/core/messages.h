// The renderer's messages: printed on standard error with their kind, and kept for tests.
#pragma once

#include <string>
#include <vector>

namespace stand_in {

struct Message {
    std::string kind; // "info", "progress", "warning", "error", "fatal", "debug"
    std::string text;
};

void report(const std::string& kind, const std::string& text);
std::vector<Message> captured_messages();
void clear_captured_messages();
// Quiet: captured but not printed (tests that expect errors keep their output readable).
void set_messages_printed(bool printed);
// A frame's progress on standard error, done of total parts: on a terminal a bar after `what`,
// drawn over itself and ended before any message is printed; elsewhere one line when it is done.
void report_progress(const std::string& what, int done, int total);

} // namespace stand_in
