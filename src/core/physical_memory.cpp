#include "core/physical_memory.h"

#include <dlfcn.h>

#include "core/guard.h"

namespace qz {
namespace {

template <class Function>
Function* ModuleFunction(const char* name) {
  void* module = NonNull(dlopen("libqzquormem.so", RTLD_NOW), QZ_ERROR_DLL_NOT_FOUND);
  return reinterpret_cast<Function*>(NonNull(dlsym(module, name), QZ_ERROR_DLL_NOT_FOUND));
}

}  // namespace

void* AllocatePhysicalMemory(uint32_t size, bool below4GiB) {
  return NonNull(ModuleFunction<void*(uint32_t)>(below4GiB ? "AllocPhysMem32" : "AllocPhysMem")(size),
                 QZ_ERROR_MEMORY);
}

void FreePhysicalMemory(void* block) noexcept {
  StatusOf([&] { ModuleFunction<void(void*)>("FreePhysMem")(block); });
}

}  // namespace qz
