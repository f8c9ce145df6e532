// Where the host's functions are: the host's run-time module, found anew at every call.
#pragma once

#include <cstdint>

namespace qz {

inline constexpr uint32_t kNoSlot = UINT32_MAX;

// The module named by `SetPXRTModule` (a `dlopen` handle, or null).
void GiveHostModule(void* module);
// The `pthread_key_t` in which a thread may keep its own host module, or `kNoSlot`.
void GiveHostModuleSlot(uint32_t key);

// The calling thread's host module: its slot's module, the given module, the program itself when it
// exports the host's marks, or an already loaded libpxrt.so or libpxffrt.so. Null for none.
void* HostRunTimeModule();

// The address of `name` in the host module, if the module itself defines it; null otherwise. Not cached.
void* LookUpInHostModule(const char* name);

// The address of host function `index`, called `name`, in the host module (null if it lacks it), and the
// module that was searched. The calling thread keeps the addresses until the module or the set of loaded
// modules changes.
struct HostAddress {
  void* module;
  void* address;
};
HostAddress FindHostFunction(uint32_t index, const char* name);

}  // namespace qz
