// The core's only way to the host, whose bindings lie in a higher layer.
#pragma once

#include <cstdint>

#include "qzocore/base.h"

namespace qz {

// The address of the host's master pointer to a block that the host may move.
using HostHandle = uint8_t**;

// The four memory hooks throw QZ_ERROR_NOT_INITIALIZED when there is no host. Those that return a flag
// return false when the host refuses.
struct HostHooks {
  // Lets the host size an array of one of its own element types. A null handle is created.
  bool (*resizeNumericArray)(HostHandle* handle, int32_t typeCode, int32_t dimensions, uint64_t count);
  // Sizes a block in bytes. A null handle is created.
  bool (*resizeHandle)(HostHandle* handle, uint64_t size);
  uint64_t (*handleSize)(HostHandle handle);
  bool (*disposeHandle)(HostHandle handle);

  void (*removeCleanupProc)(Image* image);
  // Ends every host session of an image that is being destroyed.
  void (*unregisterImage)(const Image& image);
  // Leaves `*image` alone unless the host has an image for the cookie.
  void (*findUnflattenDestination)(uint64_t cookie, const char* name, Image** image);
};

// `hooks` stays in use until null is installed, which brings back the behaviour without a host.
void InstallHostHooks(const HostHooks* hooks);

const HostHooks& Host();

}  // namespace qz
