// What the texture tests' host module tells them: the messages that reached its mi_info.
#pragma once

#include "basic_types.h"

#define TEXTURE_HOST_EXPORT extern "C" __attribute__((visibility("default")))

typedef int (*HostMessageCount)();
typedef const char* (*HostMessage)(int index);
typedef void (*HostForget)();

// Where the host's object space has its origin, in internal space.
inline constexpr Vector3 texture_host_object_centre{0, 2, 0};
