// libpanelmark.so as the renderer meets it: loaded beside the fake host module (which the test
// links, to set its answers and read its messages), handed that module, each shader found by name.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_host.h"
#include "records.h"

struct LoadedPanelmark {
    void* host = nullptr;
    void* panelmark = nullptr;
};

inline LoadedPanelmark& loaded() {
    typedef int (*SetModuleHandle)(void*);
    static LoadedPanelmark libraries = [] {
        LoadedPanelmark l;
        l.host = dlopen(FAKE_HOST_PATH, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(l.host, nullptr) << dlerror();
        l.panelmark = dlopen(PANELMARK_PATH, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(l.panelmark, nullptr) << dlerror();
        if (l.host == nullptr || l.panelmark == nullptr) return l;
        auto set_handle =
            reinterpret_cast<SetModuleHandle>(dlsym(l.panelmark, "DLL_SetModuleHandle"));
        EXPECT_NE(set_handle, nullptr);
        if (set_handle != nullptr) set_handle(l.host);
        return l;
    }();
    return libraries;
}

template <class Params> using Shader = int (*)(Color*, RenderState*, Params*);
template <class Params> using Init = void (*)(RenderState*, Params*, int*);
template <class Params> using Exit = void (*)(RenderState*, Params*);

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

// The shader-level init: its messages, and the instance-init request it leaves (from 7).
struct StartUp {
    std::vector<std::string> messages;
    int request;
};
template <class Params> StartUp start_up(const std::string& name) {
    StartUp s{{}, 7};
    auto init = find<Init<Params>>(name + "_init");
    if (!init) return s;
    forget_fake_host_messages();
    RenderState state{};
    init(&state, nullptr, &s.request);
    s.messages = fake_host_messages();
    return s;
}

// The newer textures' tests: every texture but 0 answers (texture, x, y, z) of the coordinate it
// is read at; object space is centred at object_centre, world space lies one unit along -x.
inline constexpr Vector3 object_centre{0, 2, 0};
class TextureTestHost : public ::testing::Environment {
  public:
    void SetUp() override {
        std::lock_guard<std::mutex> hold(fake_host_lock);
        fake_host.texture = [](Tag texture, Vector3 at, Color* texel) {
            if (texture == 0) return 0;
            *texel = Color{float(texture), at.x, at.y, at.z};
            return 1;
        };
        fake_host.object_offset = Vector3{-object_centre.x, -object_centre.y, -object_centre.z};
        fake_host.world_offset = Vector3{1, 0, 0};
    }
};
