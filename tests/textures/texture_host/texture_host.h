// What the texture tests' host module tells them: the messages that reached its mi_info.
#pragma once

#define TEXTURE_HOST_EXPORT extern "C" __attribute__((visibility("default")))

typedef int (*HostMessageCount)();
typedef const char* (*HostMessage)(int index);
typedef void (*HostForget)();
