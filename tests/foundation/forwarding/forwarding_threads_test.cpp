// Many render threads making the first call of the same forwarders at the same moment, after
// every new handle: each gets the host's answer, and each message its own text.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "forwarding.h"
#include "older_stub.h"
#include "renderer.h"

namespace {

template <class Function> Function exported(void* library, const char* name) {
    void* address = dlsym(library, name);
    EXPECT_NE(address, nullptr) << name;
    return reinterpret_cast<Function>(address);
}

// Opening a path again returns the module already loaded, so both tests of one process work on the
// same library and its handle. Nothing is closed, which keeps the function pointers valid.
void* open_library(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    return handle;
}

} // namespace

TEST(ForwardersThreads, ManyThreadsMakeTheFirstCallOfANameAtOnce) {
    void* skinworks = open_library(SKINWORKS_PATH);
    // Index 0 is the stub of identity 1 and index 1 that of identity 2, hence host + 1 in the
    // expected values below.
    void* hosts[] = {open_library(OLDER_STUB_A_PATH), open_library(OLDER_STUB_B_PATH)};
    auto set_module_handle = exported<decltype(&miSetModuleHandle)>(skinworks, "miSetModuleHandle");
    auto random = exported<decltype(&mi_random)>(skinworks, "mi_random");
    auto noise = exported<decltype(&mi_noise_3d)>(skinworks, "mi_noise_3d");
    auto info = exported<decltype(&mi_info)>(skinworks, "mi_info");
    StubLastCall last_calls[] = {exported<StubLastCall>(hosts[0], "stub_last_call"),
                                 exported<StubLastCall>(hosts[1], "stub_last_call")};
    constexpr int thread_count = 16;

    for (int round = 0; round < 20; ++round) {
        // Alternating hosts means that from the second round on, each new handle has to replace
        // addresses resolved in the other module.
        const int host = round % 2;
        ASSERT_EQ(set_module_handle(hosts[host]), 0);
        const float expected_random = stub_result<float>("mi_random", host + 1);
        const float expected_noise = stub_result<float>("mi_noise_3d", host + 1);
        std::atomic<bool> go{false};
        std::atomic<int> right{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < thread_count; ++t) {
            // t is captured by value because the loop goes on changing it. The rest is captured by
            // reference and outlives the threads, which are joined within the same round.
            threads.emplace_back([&, t] {
                // The threads spin until all of them exist, so that their first calls fall as
                // close together as possible.
                while (!go.load()) {
                }
                Vector3 point{float(t), 0, 0};
                const bool answers = random() == expected_random && noise(&point) == expected_noise;
                info("thread %d round %d", t, round);
                // The stub records per thread, so this is the message this thread sent. A text
                // buffer shared between threads in the forwarder would show here as another
                // thread's numbers.
                const std::string text = last_calls[host]()->text;
                if (answers &&
                    text == "thread " + std::to_string(t) + " round " + std::to_string(round))
                    ++right;
            });
        }
        go = true;
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(right.load(), thread_count) << "round " << round;
    }
}

// Threads keep resolving one name while new handles are given; once the last handle is given and
// the threads are done, the entry must hold no address of an earlier module.
TEST(ForwardersThreads, AHandleGivenDuringResolutionsLeavesNoAddressOfTheEarlierModule) {
    void* skinworks = open_library(SKINWORKS_PATH);
    void* hosts[] = {open_library(OLDER_STUB_A_PATH), open_library(OLDER_STUB_B_PATH)};
    auto set_module_handle = exported<decltype(&miSetModuleHandle)>(skinworks, "miSetModuleHandle");
    auto random = exported<decltype(&mi_random)>(skinworks, "mi_random");
    // Must stay odd: handover % 2 picks the host, so handover 21 ends on hosts[1], and an even
    // count would end on hosts[0].
    constexpr int handovers = 21; // the last hands over the second host
    const float last_host_value = stub_result<float>("mi_random", 2);

    int stale_rounds = 0;
    // Whether a resolution overlaps a handover is a matter of timing, hence the many rounds.
    for (int round = 0; round < 300; ++round) {
        set_module_handle(hosts[0]);
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                while (!stop.load())
                    random();
            });
        }
        for (int handover = 1; handover <= handovers; ++handover)
            set_module_handle(hosts[handover % 2]);
        // Set after the last handover, so the threads may still be resolving against an earlier
        // handle. Joining them lets any late store happen before the check.
        stop = true;
        for (std::thread& thread : threads)
            thread.join();
        // Runs with no other thread left, so a wrong value cannot be a passing state: the entry
        // itself has kept the first host's address.
        if (random() != last_host_value) ++stale_rounds;
    }
    EXPECT_EQ(stale_rounds, 0);
}
