// Skinworks' exported forwarders, called through libskinworks.so's dynamic symbol table against
// older stub host modules: first-use resolution, new handles, missing names, the query, messages,
// float scalars, and the library's own calls.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>
#include <utility>

#include "forwarding.h"
#include "older_stub.h"
#include "renderer.h"
#include "stub_host.h"

namespace {

// RTLD_LOCAL by default keeps a module's symbols out of the global scope, so stubs that export the
// same names do not shadow one another. RTLD_NOW makes an unresolved symbol fail here rather than
// at a later call. A failed open is recorded and null is still returned, since an ASSERT cannot be
// used in a function with a result.
void* open_library(const char* path, int mode = RTLD_NOW | RTLD_LOCAL) {
    void* handle = dlopen(path, mode);
    EXPECT_NE(handle, nullptr) << dlerror();
    return handle;
}

void* skinworks() {
    // Opened once and left open, so the tests of one process share the library and the module
    // handle it was last given. A test that needs a certain host must therefore set the handle
    // itself.
    static void* library = open_library(SKINWORKS_PATH);
    return library;
}

template <class Function> Function exported(void* library, const char* name) {
    void* address = dlsym(library, name);
    EXPECT_NE(address, nullptr) << name;
    return reinterpret_cast<Function>(address);
}

// Skinworks' forwarder of that name, typed as the renderer function.
#define FORWARDER(name) exported<decltype(&name)>(skinworks(), #name)

// One stub with its recording functions. These are looked up per handle because each stub exports
// them under the same names, and identity must equal the STUB_IDENTITY the stub was built with, as
// expected results are computed from it.
struct Host {
    void* handle;
    int identity;
    StubLastCall last_call;
    StubForgetLastCall forget_last_call;
    StubCallCount call_count;
};

Host open_host(const char* path, int identity, int mode = RTLD_NOW | RTLD_LOCAL) {
    Host host{open_library(path, mode), identity, nullptr, nullptr, nullptr};
    host.last_call = exported<StubLastCall>(host.handle, "stub_last_call");
    host.forget_last_call = exported<StubForgetLastCall>(host.handle, "stub_forget_last_call");
    host.call_count = exported<StubCallCount>(host.handle, "stub_call_count");
    return host;
}

// Opened at first use and not at program start, so the first test still runs with no host loaded
// by this function.
const Host& first_host() {
    static Host host = open_host(OLDER_STUB_A_PATH, 1);
    return host;
}
const Host& second_host() {
    static Host host = open_host(OLDER_STUB_B_PATH, 2);
    return host;
}
// Answers no renderer name.
const Host& bare_host() {
    static Host host = open_host(OLDER_STUB_BARE_PATH, 3);
    return host;
}

int set_module_handle(ModuleHandle module) {
    return FORWARDER(miSetModuleHandle)(module);
}

// The handle as the failure line prints it: lower-case hexadecimal, at least eight digits.
std::string printed_handle(ModuleHandle module) {
    std::ostringstream text;
    // The cast to an integer keeps the stream from printing a pointer in its own style. The width
    // is a minimum that counts for the next insertion only: 0xabc gives 00000abc, while a longer
    // address is printed whole.
    text << std::hex << std::setw(8) << std::setfill('0')
         << reinterpret_cast<std::uintptr_t>(module);
    return text.str();
}

// The error is printed in decimal, and the line ends with its newline, so that the lines of
// several failing calls can be joined into one expected text.
std::string failure_line(const char* name, ModuleHandle module, int error) {
    return "dlsym failed on \"" + std::string(name) + "\" (handle: " + printed_handle(module) +
           " error: " + std::to_string(error) + ")\n";
}

const std::string no_handle_line = "DYNLOAD: dl_handle null\n";

// Arguments that differ per name and position, so that a swapped or dropped one shows.
template <class T> T argument_value(const char* name, int position) {
    // Unsigned arithmetic, so overflow wraps and the value is the same at each call. Neighbouring
    // positions differ by 7919 before the reductions below: with a name hash of 1, position 0
    // gives 31 and position 1 gives 7950.
    const std::uint32_t hash = name_hash(name) * 31u + static_cast<std::uint32_t>(position) * 7919u;
    if constexpr (std::is_pointer_v<T>) {
        // Never dereferenced, only compared. Widening before the shift keeps the top four bits on
        // a 64-bit platform, and the offset keeps the pointer from being null: a hash of 31 gives
        // 0x1f0 + 0x10000 = 0x101f0.
        return reinterpret_cast<T>((static_cast<std::uintptr_t>(hash) << 4) + 0x10000);
    } else if constexpr (std::is_same_v<T, float>) {
        // Thirds plus 0.1 never make a whole number, so a float that passed through an integer on
        // its way would arrive changed. A hash of 31 gives about 10.43.
        return static_cast<float>(hash % 10007) / 3.0f + 0.1f;
    } else {
        // From 1 to 100003 before the cast, so that a dropped argument read as zero is noticed.
        return static_cast<T>(hash % 100003 + 1);
    }
}

// Calls the forwarder with its arguments; with a host that answers, the host must have received
// them unchanged and the forwarder return the host's result; with one that does not, the
// forwarder must say so and return zero.
template <class Result, class... Parameters, size_t... Position>
void expect_call(const char* name, const Host& host, bool answered,
                 std::index_sequence<Position...>) {
    auto forwarder = exported<Result (*)(Parameters...)>(skinworks(), name);
    ASSERT_NE(forwarder, nullptr);
    // Clears the name in the host's record, so that a null name after the call proves the host was
    // not reached, and a name proves it was reached by this call.
    host.forget_last_call();
    testing::internal::CaptureStderr();
    if constexpr (std::is_void_v<Result>) {
        forwarder(argument_value<Parameters>(name, Position)...);
    } else {
        const Result result = forwarder(argument_value<Parameters>(name, Position)...);
        // Compared exactly, floats too, because the forwarder has to hand the host's value on
        // unchanged. Without an answer Result{} is the zero of the type: 0, 0.0f or a null
        // pointer.
        EXPECT_EQ(result, answered ? stub_result<Result>(name, host.identity) : Result{});
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    const StubCall* call = host.last_call();
    if (!answered) {
        EXPECT_EQ(errors, failure_line(name, host.handle, MODULE_ERROR_NOT_FOUND));
        EXPECT_EQ(call->name, nullptr);
        return;
    }
    EXPECT_EQ(errors, "");
    ASSERT_NE(call->name, nullptr);
    EXPECT_STREQ(call->name, name);
    EXPECT_EQ(call->identity, host.identity);
    ASSERT_EQ(call->word_count, static_cast<int>(sizeof...(Parameters)));
    // The values are computed again instead of kept, which works because argument_value depends on
    // name and position alone. The closing 0 keeps the array from being empty for a name without
    // parameters; the loop stops before it.
    const std::uint64_t sent[] = {argument_word(argument_value<Parameters>(name, Position))..., 0};
    for (size_t word = 0; word < sizeof...(Parameters); ++word)
        EXPECT_EQ(call->words[word], sent[word]) << "argument " << word + 1;
}

template <class Result, class... Parameters>
void expect_forwarded(const char* name, const Host& host, bool answered) {
    // Adds the name to any failure inside. A failed ASSERT leaves only the inner function, so the
    // remaining names of the table are still checked.
    SCOPED_TRACE(name);
    expect_call<Result, Parameters...>(name, host, answered,
                                       std::index_sequence_for<Parameters...>{});
}

template <class Message, class... Code>
void expect_message_forwarded(const char* name, const Host& host, bool answered, Code... code) {
    SCOPED_TRACE(name);
    auto forwarder = exported<Message>(skinworks(), name);
    ASSERT_NE(forwarder, nullptr);
    host.forget_last_call();
    testing::internal::CaptureStderr();
    // Code is empty for plain messages and a single int for coded ones, so one template serves
    // both. For mi_info the finished text is "mi_info at 50%".
    forwarder(code..., "%s at %d%%", name, 50);
    const std::string errors = testing::internal::GetCapturedStderr();
    const StubCall* call = host.last_call();
    if (!answered) {
        EXPECT_EQ(errors, failure_line(name, host.handle, MODULE_ERROR_NOT_FOUND));
        EXPECT_EQ(call->name, nullptr);
        return;
    }
    EXPECT_EQ(errors, "");
    ASSERT_NE(call->name, nullptr);
    EXPECT_STREQ(call->name, name);
    EXPECT_EQ(call->identity, host.identity);
    // The host must see "%s" and not the caller's format: the forwarder has already formatted the
    // text, and the host formats what it receives once more.
    EXPECT_STREQ(call->format, "%s");
    EXPECT_EQ(std::string(call->text), std::string(name) + " at 50%");
    ASSERT_EQ(call->word_count, static_cast<int>(sizeof...(Code)));
    // Has to be decided at compile time, since with an empty pack argument_word would be called
    // without an argument.
    if constexpr (sizeof...(Code) == 1) {
        EXPECT_EQ(call->words[0], argument_word(code...));
    }
}

void expect_query_forwarded(const char* name, const Host& host, bool answered) {
    SCOPED_TRACE(name);
    auto query = exported<decltype(&mi_query)>(skinworks(), name);
    ASSERT_NE(query, nullptr);
    host.forget_last_call();
    testing::internal::CaptureStderr();
    int answer = 0;
    // Code 3 is not 15, so no further argument follows &answer and the host records four words.
    EXPECT_EQ(query(3, nullptr, 9, &answer), answered ? stub_result<int>(name, host.identity) : 0);
    const std::string errors = testing::internal::GetCapturedStderr();
    if (!answered) {
        EXPECT_EQ(errors, failure_line(name, host.handle, MODULE_ERROR_NOT_FOUND));
        EXPECT_EQ(host.last_call()->name, nullptr);
        return;
    }
    EXPECT_EQ(errors, "");
    EXPECT_EQ(host.last_call()->identity, host.identity);
    EXPECT_EQ(host.last_call()->word_count, 4);
}

// Every name of the renderer table, each in its own shape.
void expect_every_name_forwarded(const Host& host, bool answered) {
// The table gives the parameter types after the name, and they become the template's Parameters.
// In the message shapes decltype only needs the renderer's declaration, so the test program does
// not have to link a definition of these names.
#define PLAIN(result, name, ...) expect_forwarded<result, __VA_ARGS__>(#name, host, answered);
#define NO_PARAMS(result, name) expect_forwarded<result>(#name, host, answered);
#define MESSAGE(name) expect_message_forwarded<decltype(&name)>(#name, host, answered);
#define CODED_MESSAGE(name) expect_message_forwarded<decltype(&name)>(#name, host, answered, 3);
#define QUERY(name) expect_query_forwarded(#name, host, answered);
#include "renderer_functions.def"
#undef PLAIN
#undef NO_PARAMS
#undef MESSAGE
#undef CODED_MESSAGE
#undef QUERY
}

bool is_loaded(const char* file) {
    // RTLD_NOLOAD gives a handle only when the library is already loaded, so asking does not load
    // it. A handle obtained this way counts as a reference, which dlclose gives back.
    void* handle = dlopen(file, RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

} // namespace

// Must see the library as loaded: CTest runs each test in a process of its own, and a whole run
// of this program starts with this test.
TEST(Forwarders, BeforeAnyHandleEveryCallSaysSoAndNoModuleIsSearchedFor) {
    // A module named as the standalone renderer, answering mi_info, is loaded: it is never used.
    void* standalone = open_library(STUB_STANDALONE_PATH);
    // Without this check the test could pass just because no module of that name was there to be
    // found.
    ASSERT_TRUE(is_loaded("libray.so"));
    auto standalone_message = exported<StubText>(standalone, "stub_last_message");

    const std::string random_lines = no_handle_line +
                                     "dlsym failed on \"mi_random\" (handle: 00000000 error: " +
                                     std::to_string(MODULE_ERROR_NO_MODULE) + ")\n";
    // The second round shows that a failed lookup does not silence later calls: both lines are
    // printed again.
    for (int call = 0; call < 2; ++call) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(FORWARDER(mi_random)(), 0.0f);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), random_lines) << "call " << call + 1;
    }

    testing::internal::CaptureStderr();
    FORWARDER(mi_info)("%s", "to nobody");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              no_handle_line + failure_line("mi_info", nullptr, MODULE_ERROR_NO_MODULE));
    EXPECT_STREQ(standalone_message(), "");
}

TEST(Forwarders, SetModuleHandleReturnsZeroAndEveryNameLooksItselfUpAgain) {
    EXPECT_EQ(set_module_handle(first_host().handle), 0);
    expect_every_name_forwarded(first_host(), true);
    // The entries now hold addresses in the first host. One that kept its address would return the
    // value for identity 1, where expect_call wants that for identity 2. The bare host then shows
    // that a resolved name can become missing again.
    EXPECT_EQ(set_module_handle(second_host().handle), 0);
    expect_every_name_forwarded(second_host(), true);
    EXPECT_EQ(set_module_handle(bare_host().handle), 0);
    expect_every_name_forwarded(bare_host(), false);
}

TEST(Forwarders, MissingNameSaysSoAtEveryCallAndIsNeverCalledThrough) {
    set_module_handle(bare_host().handle);
    for (int call = 0; call < 2; ++call) {
        testing::internal::CaptureStderr();
        // A float, a pointer and a message without result, so each kind of return is tried on a
        // missing name. The captured text must hold the three lines in the order of the calls.
        EXPECT_EQ(FORWARDER(mi_phong_specular)(8.0f, nullptr, nullptr), 0.0f);
        EXPECT_EQ(FORWARDER(mi_db_access)(7), nullptr);
        FORWARDER(mi_nwarning)(3, "%s", "unheard");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  failure_line("mi_phong_specular", bare_host().handle, MODULE_ERROR_NOT_FOUND) +
                      failure_line("mi_db_access", bare_host().handle, MODULE_ERROR_NOT_FOUND) +
                      failure_line("mi_nwarning", bare_host().handle, MODULE_ERROR_NOT_FOUND));
    }
}

TEST(Forwarders, AnEmptyHandleGivenLaterIsAnEmptyHandleAgain) {
    set_module_handle(first_host().handle);
    // Resolves the name first, so that the null handle has to displace a working address and not
    // merely restate the starting condition.
    EXPECT_EQ(FORWARDER(mi_random)(), stub_result<float>("mi_random", 1));
    EXPECT_EQ(set_module_handle(nullptr), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(FORWARDER(mi_random)(), 0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              no_handle_line + failure_line("mi_random", nullptr, MODULE_ERROR_NO_MODULE));
}

TEST(Forwarders, TheHandleIsPrintedInLowerCaseHexadecimalOfAtLeastEightDigits) {
    EXPECT_EQ(printed_handle(nullptr), "00000000");
    EXPECT_EQ(printed_handle(reinterpret_cast<ModuleHandle>(0xabc)), "00000abc");
    EXPECT_EQ(printed_handle(reinterpret_cast<ModuleHandle>(0x7f12ab34cd56)), "7f12ab34cd56");

    set_module_handle(bare_host().handle);
    testing::internal::CaptureStderr();
    FORWARDER(mi_random)();
    const std::string line = testing::internal::GetCapturedStderr();
    const std::string handle = printed_handle(bare_host().handle);
    // Ties printed_handle, on which the other expected lines rely, to what the library really
    // prints for a loaded module.
    EXPECT_NE(line.find("(handle: " + handle + " error: "), std::string::npos) << line;
    EXPECT_EQ(handle.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(Forwarders, QueryPassesAFourthFurtherArgumentOnlyWithCode15) {
    set_module_handle(first_host().handle);
    auto query = FORWARDER(mi_query);
    RenderState state{};
    int answer = 0;
    int extra = 0;
    const auto word = [](auto value) { return argument_word(value); };

    // Five words must arrive: 15, &state, 42, &answer and &extra. The stub reads the last one from
    // its variable arguments.
    EXPECT_EQ(query(15, &state, 42, &answer, &extra), stub_result<int>("mi_query", 1));
    // Points at the stub's record for this thread, which the next call overwrites, so it has to be
    // checked before the query with code 14.
    const StubCall* call = first_host().last_call();
    ASSERT_EQ(call->word_count, 5);
    EXPECT_EQ(call->words[0], 15u);
    EXPECT_EQ(call->words[1], word(&state));
    EXPECT_EQ(call->words[2], 42u);
    EXPECT_EQ(call->words[3], word(&answer));
    EXPECT_EQ(call->words[4], word(&extra));

    // The same five arguments are passed with code 14. The stub records the fifth only when the
    // code reaching it is 15, so four words are expected.
    EXPECT_EQ(query(14, &state, 43, &answer, &extra), stub_result<int>("mi_query", 1));
    call = first_host().last_call();
    ASSERT_EQ(call->word_count, 4);
    EXPECT_EQ(call->words[0], 14u);
    EXPECT_EQ(call->words[1], word(&state));
    EXPECT_EQ(call->words[2], 43u);
    EXPECT_EQ(call->words[3], word(&answer));
}

TEST(Forwarders, CodedMessagesPassTheirCodeFirstThenTheFinishedText) {
    set_module_handle(first_host().handle);
    // The %03d stands in an argument and must survive as text. Formatting happens once in the
    // forwarder, and the host receives the result behind "%s", so nothing reads it as a
    // conversion.
    FORWARDER(mi_nwarning)(3, "file %s at %d%%", "frame%03d.pic", 50);
    const StubCall* call = first_host().last_call();
    EXPECT_STREQ(call->name, "mi_nwarning");
    ASSERT_EQ(call->word_count, 1);
    EXPECT_EQ(call->words[0], 3u);
    EXPECT_STREQ(call->format, "%s");
    EXPECT_STREQ(call->text, "file frame%03d.pic at 50%");

    FORWARDER(mi_warning)("file %s at %d%%", "frame%03d.pic", 50);
    call = first_host().last_call();
    EXPECT_STREQ(call->name, "mi_warning");
    EXPECT_EQ(call->word_count, 0) << "no code";
    EXPECT_STREQ(call->format, "%s");
    EXPECT_STREQ(call->text, "file frame%03d.pic at 50%");
}

TEST(Forwarders, PercentSignsInTheTextArriveUnchanged) {
    set_module_handle(first_host().handle);
    // Used as a format a second time, this text would make the host look for arguments nobody
    // passed. In the coded call below, "%d%%" would likewise lose its signs.
    FORWARDER(mi_error)("%s", "100% %s %n %%");
    EXPECT_STREQ(first_host().last_call()->text, "100% %s %n %%");
    FORWARDER(mi_nerror)(-2, "%s", "%d%%");
    EXPECT_STREQ(first_host().last_call()->text, "%d%%");
    // Both sides go through argument_word, so the check does not depend on how a negative int is
    // widened to a word.
    EXPECT_EQ(first_host().last_call()->words[0], argument_word(-2));
}

TEST(Forwarders, MessagesAreCutAt1023Characters) {
    set_module_handle(first_host().handle);
    // The longest text that arrives whole. The stub's own text buffer needs room for these 1023
    // characters and the terminator, or its cut would be measured instead of the forwarder's.
    const std::string exact(1023, 'x');
    FORWARDER(mi_info)("%s", exact.c_str());
    EXPECT_EQ(std::string(first_host().last_call()->text), exact);

    const std::string long_text(3000, 'y');
    // The coded shape has the same limit: of 3000 characters the first 1023 arrive.
    FORWARDER(mi_nfatal)(1, "%s", long_text.c_str());
    EXPECT_EQ(std::string(first_host().last_call()->text), long_text.substr(0, 1023));
}

TEST(Forwarders, PhongSpecularPassesItsExponentAsOneFloatWord) {
    set_module_handle(first_host().handle);
    RenderState state{};
    Vector3 direction{0, 0, 1};
    // 0.1 has no exact binary form, so a detour through double would show in the recorded word,
    // which must hold the 32 bits of the float.
    const float result = FORWARDER(mi_phong_specular)(0.1f, &state, &direction);
    EXPECT_EQ(result, stub_result<float>("mi_phong_specular", 1)) << "the host's value, unchanged";
    const StubCall* call = first_host().last_call();
    ASSERT_EQ(call->word_count, 3);
    EXPECT_EQ(call->words[0], 0x3dcccccdu) << "the bits of the float 0.1";
    EXPECT_EQ(call->words[1], argument_word(&state));
    EXPECT_EQ(call->words[2], argument_word(&direction));
}

// The first host is made global, so that its mi_random could take the place of a library's own.
// A library built like libskinworks.so still calls its own forwarder; the same code linked
// without the library options calls the host straight away, which shows the danger is real.
TEST(Forwarders, TheLibrarysOwnCallsGoThroughItsForwarders) {
    // Has to come before both libraries below are opened: RTLD_NOW binds their calls while they
    // load, and only a host that is global by then can take the place of their own mi_random.
    const Host global_host = open_host(OLDER_STUB_A_PATH, 1, RTLD_NOW | RTLD_GLOBAL);
    // Confirms the precondition: a search of the global scope really ends at the host's function.
    ASSERT_EQ(dlsym(RTLD_DEFAULT, "mi_random"), dlsym(global_host.handle, "mi_random"));

    void* own = open_library(OWN_CALLER_PATH);
    auto own_call = exported<float (*)()>(own, "own_call_of_mi_random");
    // The count runs on through all tests of the process, so only its difference across the call
    // means anything.
    const long host_calls = global_host.call_count();
    testing::internal::CaptureStderr();
    // This library keeps a module handle of its own and has been given none yet, whatever earlier
    // tests gave to libskinworks.so.
    EXPECT_EQ(own_call(), 0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              no_handle_line + failure_line("mi_random", nullptr, MODULE_ERROR_NO_MODULE));
    EXPECT_EQ(global_host.call_count(), host_calls) << "the host function was not called";

    // The second host is chosen because its value differs from that of the global first host, so
    // the result tells which of the two answered.
    exported<decltype(&miSetModuleHandle)>(own, "miSetModuleHandle")(second_host().handle);
    EXPECT_EQ(own_call(), stub_result<float>("mi_random", 2)) << "resolved in the module named";

    void* unbound = open_library(OWN_CALLER_UNBOUND_PATH);
    auto unbound_call = exported<float (*)()>(unbound, "own_call_of_mi_random");
    // No handle was given to this library, yet the value for identity 1 comes back: its call was
    // bound to the global host and skipped the forwarder.
    EXPECT_EQ(unbound_call(), stub_result<float>("mi_random", 1)) << "straight to the global host";
}
