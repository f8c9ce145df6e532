// What the core reaches of the host, through the table of hooks that loading installs.
#pragma once

#include "core/host_hooks.h"

namespace qz {

const HostHooks& HostBindingHooks();

// The procedure that the host runs for an image when its program ends.
int32_t DisposeImageAtHostExit(void* image);

}  // namespace qz
