// The recorder of renderer calls that tests may install.
#pragma once

#include <atomic>
#include <sstream>
#include <string>

#include "records.h"

namespace stand_in {

// Turns the arguments of a renderer call into one comma-separated string and hands it, with the
// call's name and state, to a recorder if one is installed. record_call first reads the shared
// recorder_installed flag, so without a recorder nothing is formatted. describe_all peels off one
// argument at a time, describe writes it, and deliver_call receives the finished text.
extern std::atomic<bool> recorder_installed;
void deliver_call(const char* name, const RenderState* state, const std::string& arguments);

inline void describe(std::ostringstream& out, const Vector3* v) {
    if (v)
        out << "(" << v->x << ", " << v->y << ", " << v->z << ")";
    else
        out << "null";
}
inline void describe(std::ostringstream& out, const Color* c) {
    if (c)
        out << "(" << c->r << ", " << c->g << ", " << c->b << ", " << c->a << ")";
    else
        out << "null";
}
inline void describe(std::ostringstream& out, const char* text) {
    out << (text ? text : "null");
}
inline void describe(std::ostringstream& out, const std::string& text) {
    out << text;
}
template <class T> inline void describe(std::ostringstream& out, const T& value) {
    out << value;
}

inline void describe_all(std::ostringstream&) {}
template <class First, class... Rest>
inline void describe_all(std::ostringstream& out, const First& first, const Rest&... rest) {
    describe(out, first);
    if constexpr (sizeof...(rest) > 0) out << ", ";
    describe_all(out, rest...);
}

// Records a call with the arguments besides the state, when a recorder is installed.
template <class... Arguments>
inline void record_call(const char* name, const RenderState* state, const Arguments&... arguments) {
    // A relaxed load is enough because the flag only gates the work; deliver_call checks the
    // recorder again under its lock.
    if (!recorder_installed.load(std::memory_order_relaxed)) return;
    std::ostringstream out;
    describe_all(out, arguments...);
    deliver_call(name, state, out.str());
}

} // namespace stand_in
