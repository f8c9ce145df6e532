/*
 * Opens the image-memory module on the first allocation or release, finds its three functions and
 * passes calls on to them. `Module` publishes the filled-in table through an atomic pointer, so
 * later calls take no lock until `CloseImageMemoryModule` clears that pointer.
 */
#include "core/physical_memory.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <string>

#include "core/guard.h"

namespace qz {
namespace {

constexpr const char* kModuleName = "libqzquormem.so";

struct ImageMemoryModule {
  void* handle;
  void* (*allocate)(uint32_t size);
  void* (*allocate32)(uint32_t size);
  void (*release)(void* block);
};

constinit std::mutex moduleMutex;
constinit std::atomic<const ImageMemoryModule*> loadedModule{nullptr};
constinit ImageMemoryModule moduleStorage{};

// The module beside this library comes first: that is where the build and the installation put it.
void* OpenModule() {
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&OpenModule), &self) && self.dli_fname) {
    std::string path = self.dli_fname;
    // Keeps the directory with its slash. Without a slash, `npos + 1` is 0, the path becomes empty
    // and the bare name is opened.
    path.erase(path.find_last_of('/') + 1);
    if (void* handle = dlopen((path + kModuleName).c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
  }
  return dlopen(kModuleName, RTLD_NOW | RTLD_LOCAL);
}

template <class Function>
void Resolve(void* handle, const char* name, Function*& function) {
  function = reinterpret_cast<Function*>(dlsym(handle, name));
}

const ImageMemoryModule& Module() {
  if (const ImageMemoryModule* module = loadedModule.load(std::memory_order_acquire)) return *module;
  const std::scoped_lock lock(moduleMutex);
  // Another thread may have loaded the module during the wait for the lock.
  if (const ImageMemoryModule* module = loadedModule.load(std::memory_order_relaxed)) return *module;

  void* handle = NonNull(OpenModule(), QZ_ERROR_DLL_NOT_FOUND);
  ImageMemoryModule module{handle, nullptr, nullptr, nullptr};
  Resolve(handle, "AllocPhysMem", module.allocate);
  Resolve(handle, "AllocPhysMem32", module.allocate32);
  Resolve(handle, "FreePhysMem", module.release);
  // Checked before publishing, so a module that lacks a function is never used and the next call
  // tries again.
  if (!module.allocate || !module.allocate32 || !module.release) {
    dlclose(handle);
    throw QZ_ERROR_DLL_NOT_FOUND;
  }
  moduleStorage = module;
  loadedModule.store(&moduleStorage, std::memory_order_release);
  return moduleStorage;
}

}  // namespace

void* AllocatePhysicalMemory(uint32_t size, bool below4GiB) {
  const ImageMemoryModule& module = Module();
  return NonNull((below4GiB ? module.allocate32 : module.allocate)(size), QZ_ERROR_MEMORY);
}

void FreePhysicalMemory(void* block) noexcept {
  StatusOf([&] { Module().release(block); });
}

void CloseImageMemoryModule() noexcept {
  const std::scoped_lock lock(moduleMutex);
  // Callers use the module outside the lock, so no allocation or release may still be running. A
  // later one would load the module again.
  if (const ImageMemoryModule* module = loadedModule.exchange(nullptr)) dlclose(module->handle);
}

}  // namespace qz
