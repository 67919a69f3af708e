// libpanelmark.so as the renderer meets it: loaded beside the texture tests' host module, handed
// that module, each shader found by name.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "records.h"
#include "texture_host.h"

// Loads the host module and the shader library once per process, gives the library the host's
// handle, and hands out typed addresses from it. The shared record is filled on first use,
// whichever look-up or start-up probe comes first, and is never closed, so addresses taken from it
// stay good. A failed load is reported as a test failure and leaves null pointers, which the
// callers check.
struct LoadedPanelmark {
    void* host = nullptr;
    void* panelmark = nullptr;
    HostMessageCount message_count = nullptr;
    HostMessage message = nullptr;
    HostForget forget = nullptr;
};

inline LoadedPanelmark& loaded() {
    typedef int (*SetModuleHandle)(void*);
    static LoadedPanelmark libraries = [] {
        LoadedPanelmark l;
        l.host = dlopen(TEXTURE_HOST_PATH, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(l.host, nullptr) << dlerror();
        l.panelmark = dlopen(PANELMARK_PATH, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(l.panelmark, nullptr) << dlerror();
        // Leaves the function pointers null when either library failed to load; start_up takes a
        // null forget as its sign to give up.
        if (l.host == nullptr || l.panelmark == nullptr) return l;
        auto set_handle =
            reinterpret_cast<SetModuleHandle>(dlsym(l.panelmark, "DLL_SetModuleHandle"));
        EXPECT_NE(set_handle, nullptr);
        if (set_handle != nullptr) set_handle(l.host);
        l.message_count =
            reinterpret_cast<HostMessageCount>(dlsym(l.host, "texture_host_message_count"));
        l.message = reinterpret_cast<HostMessage>(dlsym(l.host, "texture_host_message"));
        l.forget = reinterpret_cast<HostForget>(dlsym(l.host, "texture_host_forget"));
        return l;
    }();
    return libraries;
}

template <class Params> using Shader = int (*)(Color*, RenderState*, Params*);
template <class Params> using Init = void (*)(RenderState*, Params*, int*);
template <class Params> using Exit = void (*)(RenderState*, Params*);

// F is only a cast of the symbol's address, so it has to match the exported function's real
// signature. A missing name fails the test without stopping it and yields null.
template <class F> F find(const std::string& name) {
    void* address = loaded().panelmark ? dlsym(loaded().panelmark, name.c_str()) : nullptr;
    EXPECT_NE(address, nullptr) << name;
    return reinterpret_cast<F>(address);
}

// Repeats 1 and the range [0, 1]: the placed (u, v) is the texture coordinate's.
inline TexturePlacement tiled_once() {
    TexturePlacement p{};
    p.u_repeat = p.v_repeat = 1;
    p.u_max = p.v_max = 1;
    return p;
}

// The shader-level init: its one message, and the instance-init request it leaves (from 7).
struct StartUp {
    std::string line;
    int messages;
    int request;
};
template <class Params> StartUp start_up(const std::string& name) {
    LoadedPanelmark& l = loaded();
    // Starting the request at 7 lets a test tell an init that wrote 0 or 1 from one that wrote
    // nothing.
    StartUp s{"", 0, 7};
    auto init = find<Init<Params>>(name + "_init");
    if (!l.forget || !init) return s;
    // Emptied first, so that the count below covers this init alone.
    l.forget();
    RenderState state{};
    init(&state, nullptr, &s.request);
    s.messages = l.message_count();
    if (s.messages > 0) s.line = l.message(0);
    return s;
}
