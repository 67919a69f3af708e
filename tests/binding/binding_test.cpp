// The lazy binding against stub host modules: first-use resolution, handle changes, the fallback
// search for a renderer module, missing names, messages and concurrent first calls.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "binding.h"
#include "renderer.h"
#include "stub_host.h"

namespace {

// Exercises the binding's forwarders against two stub modules that export the same names, and
// tells from the answers which module was reached. The module handle is shared by the whole
// process, so each test sets it before calling a forwarder. The stubs are opened on first use
// through standalone() and preview(), which lets the search test begin with neither loaded. Later
// tests cover repeated lookup, message text and threads racing with a change of handle.
struct Stub {
    void* handle;
    StubText last_message;
    StubText last_kind;
    StubCount noise_calls;
};

Stub open_stub(const char* path) {
    Stub stub{};
    // RTLD_LOCAL keeps the stub's names out of the global scope, so the two modules do not shadow
    // each other and a name is found only through its own handle.
    stub.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    // An EXPECT is used because an ASSERT returns without a value and cannot stand in a function
    // that returns one.
    EXPECT_NE(stub.handle, nullptr) << dlerror();
    stub.last_message = reinterpret_cast<StubText>(dlsym(stub.handle, "stub_last_message"));
    stub.last_kind = reinterpret_cast<StubText>(dlsym(stub.handle, "stub_last_kind"));
    stub.noise_calls = reinterpret_cast<StubCount>(dlsym(stub.handle, "stub_noise_calls"));
    return stub;
}

bool is_loaded(const char* file) {
    // RTLD_NOLOAD gives a handle only if the module is already in the process. Success adds a
    // reference, which the dlclose gives back, so asking changes nothing.
    void* handle = dlopen(file, RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

// The stubs stay loaded for the whole run; the fallback test loads them in its own order.
Stub& standalone() {
    // A local static loads the module at the first call and never closes it, so addresses resolved
    // from it stay valid in later tests.
    static Stub stub = open_stub(STUB_STANDALONE_PATH);
    return stub;
}
Stub& preview() {
    static Stub stub = open_stub(STUB_PREVIEW_PATH);
    return stub;
}

} // namespace

// Starts before either stub is loaded: CTest runs each test in a process of its own, and a
// whole run of this program starts with this test.
TEST(HostModuleSearch, PrefersStandaloneOverPreviewAndNeverLoads) {
    DLL_SetModuleHandle(nullptr);
    EXPECT_EQ(find_host_module(), nullptr);
    EXPECT_FALSE(is_loaded("libray.so"));
    EXPECT_FALSE(is_loaded("libmi_preview.so"));

    testing::internal::CaptureStderr();
    EXPECT_EQ(get_no_threads(), 0) << "no host: the forwarder returns 0";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "dlsym failed get_no_threads\n");

    // Only the preview is loaded now, so the search must settle for it. The call that just
    // returned 0 has to succeed here, which shows that a failed lookup is not remembered.
    preview();
    EXPECT_EQ(find_host_module(), preview().handle);
    EXPECT_EQ(get_no_threads(), STUB_PREVIEW) << "an empty host handle searches again";

    standalone();
    EXPECT_EQ(find_host_module(), standalone().handle);
    // The forwarder has already resolved to the preview's address. Giving the handle again, even
    // an empty one, is what makes it search anew and find the standalone module.
    DLL_SetModuleHandle(nullptr);
    EXPECT_EQ(get_no_threads(), STUB_STANDALONE) << "the empty handle falls back to the search";
}

TEST(Binding, SetModuleHandleMakesResolvedNamesLookThemselvesUpAgain) {
    EXPECT_EQ(DLL_SetModuleHandle(preview().handle), 0);
    EXPECT_EQ(get_no_threads(), STUB_PREVIEW);
    EXPECT_EQ(get_no_threads(), STUB_PREVIEW) << "straight through the kept address";
    Vector3 p{1, 0, 0};
    // Resolves a second name in the preview, so that the change of handle below is checked for
    // more than one forwarder.
    mi_noise_3d(&p);

    EXPECT_EQ(DLL_SetModuleHandle(standalone().handle), 0);
    // The counter runs for the life of the module and other tests add to it, so only the
    // difference means anything.
    const int noise_before = standalone().noise_calls();
    EXPECT_EQ(get_no_threads(), STUB_STANDALONE);
    mi_noise_3d(&p);
    EXPECT_EQ(standalone().noise_calls(), noise_before + 1);
}

TEST(Binding, MissingNameSaysSoAtEveryCallAndReturnsZero) {
    DLL_SetModuleHandle(standalone().handle);
    // The second round shows that the message is repeated and not printed at the first failure
    // alone.
    for (int call = 0; call < 2; ++call) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(mi_db_type(7), 0);
        EXPECT_EQ(mi_fresnel(1.0, 1.5, 0.5, 0.5), 0.0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "dlsym failed mi_db_type\ndlsym failed mi_fresnel\n");
    }
}

TEST(Binding, FloatingResultsAndDoubleArgumentsTravelUnchanged) {
    DLL_SetModuleHandle(standalone().handle);
    Vector3 p{2, 0, 0};
    // Exact equality is meant: the stub evaluates the same expression in double, 0.35 for x = 2,
    // and a pass through float would change it.
    EXPECT_EQ(mi_noise_3d(&p), 2 * 0.125 + 0.1);
    const double exponent = 0.1 + 1e-12; // no float holds it
    EXPECT_EQ(mi_phong_specular(exponent, nullptr, nullptr), exponent);
}

TEST(Binding, MessagesArriveAsTheFinishedText) {
    DLL_SetModuleHandle(standalone().handle);
    // The percent signs inside the argument must arrive untouched. If the finished text were used
    // as a format once more, %03d would be expanded again.
    mi_info("file %s at %d%%", "frame%03d.pic", 50);
    EXPECT_STREQ(standalone().last_message(), "file frame%03d.pic at 50%");
    EXPECT_STREQ(standalone().last_kind(), "mi_info");
    // Here a second formatting would read arguments that do not exist, and %n would even write
    // through one.
    mi_warning("%s", "100% %s %n");
    EXPECT_STREQ(standalone().last_message(), "100% %s %n");
    EXPECT_STREQ(standalone().last_kind(), "mi_warning");
}

TEST(Binding, MessagesAreCutAt1023Characters) {
    DLL_SetModuleHandle(standalone().handle);
    // The longest text that arrives whole; the 3000 characters below lose their last 1977.
    const std::string exact(1023, 'x');
    mi_error("%s", exact.c_str());
    EXPECT_EQ(std::string(standalone().last_message()), exact);

    const std::string long_text(3000, 'y');
    mi_info("%s", long_text.c_str());
    EXPECT_EQ(std::string(standalone().last_message()), long_text.substr(0, 1023));
}

TEST(Binding, ManyThreadsResolveOneNameAtOnce) {
    for (int round = 0; round < 20; ++round) {
        // Alternating the module makes each round start with a name that must be resolved again,
        // so the 16 threads race on a real lookup every time.
        DLL_SetModuleHandle(round % 2 ? preview().handle : standalone().handle);
        const int expected = round % 2 ? STUB_PREVIEW : STUB_STANDALONE;
        std::atomic<bool> go{false};
        std::atomic<int> right{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 16; ++t) {
            threads.emplace_back([&] {
                // Spinning until go is set lets the threads make their first call as close
                // together as possible.
                while (!go.load()) {
                }
                if (get_no_threads() == expected) ++right;
            });
        }
        go = true;
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(right.load(), 16);
    }
}

// Threads keep resolving one name while new handles are given: once the last handle is given,
// no address of an earlier module may stay behind.
TEST(Binding, AHandleGivenDuringResolutionsLeavesNoAddressOfTheEarlierModule) {
    int stale_rounds = 0;
    for (int round = 0; round < 300; ++round) {
        DLL_SetModuleHandle(standalone().handle);
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                // Constant calls make it likely that a lookup begun under one handle finishes
                // under the next, which is the case being tested.
                while (!stop.load())
                    get_no_threads();
            });
        }
        // Odd handovers give the preview and even ones the standalone module, so the 21st leaves
        // the preview in place.
        for (int handover = 1; handover <= 21; ++handover) {
            DLL_SetModuleHandle(handover % 2 ? preview().handle : standalone().handle);
        }
        stop = true;
        for (auto& thread : threads)
            thread.join();
        // Asked after the join, when nothing else can resolve the name: a kept address of the
        // standalone module would show up here.
        if (get_no_threads() != STUB_PREVIEW) ++stale_rounds;
    }
    EXPECT_EQ(stale_rounds, 0);
}
