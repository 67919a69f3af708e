// The recorder of renderer calls that tests may install.
#include <mutex>

#include "recording.h"
#include "stand_in.h"

namespace stand_in {

std::atomic<bool> recorder_installed{false};
namespace {
std::mutex recorder_lock;
Recorder recorder;
} // namespace

void deliver_call(const char* name, const RenderState* state, const std::string& arguments) {
    std::lock_guard<std::mutex> hold(recorder_lock);
    if (recorder) recorder(RecordedCall{name, state, arguments});
}

void set_recorder(Recorder r) {
    std::lock_guard<std::mutex> hold(recorder_lock);
    recorder = std::move(r);
    recorder_installed.store(static_cast<bool>(recorder));
}

} // namespace stand_in
