#include "hostbind/link/host_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <cstring>

#include "hostbind/link/host_functions.h"

namespace qz {
namespace {

constinit std::atomic<void*> givenModule{nullptr};
constinit std::atomic<uint32_t> moduleSlot{kNoSlot};

// Marks a function that the module does not define.
void* const kMissing = reinterpret_cast<void*>(uintptr_t{1});

// What a thread has found. It stays valid while the loader neither adds nor removes a module: a handle
// alone is no key, since a module loaded after a `dlclose` may receive the same handle.
struct ThreadFindings {
  uint64_t loaderGeneration;
  bool defaultSearched;
  void* defaultModule;
  void* module;
  std::array<void*, kHostFunctionCount> addresses;
};

constinit thread_local ThreadFindings findings{};

uint64_t LoaderGeneration() {
  uint64_t generation = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* result) {
        *static_cast<uint64_t*>(result) = info->dlpi_adds + info->dlpi_subs;
        return 1;
      },
      &generation);
  return generation;
}

// `dlsym` also finds what a module's dependencies define, and in the program what any global module
// defines: only a symbol of the module itself counts.
void* DefinedBy(void* module, const char* name) {
  void* address = dlsym(module, name);
  if (!address) return nullptr;
  link_map* own = nullptr;
  link_map* holder = nullptr;
  Dl_info info;
  if (dlinfo(module, RTLD_DI_LINKMAP, &own) != 0 ||
      dladdr1(address, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) == 0 || holder != own) {
    return nullptr;
  }
  return address;
}

// The handle of a loaded module by its file's base name, without loading anything. The handle stays valid
// while the module stays loaded, which the loader generation watches.
void* LoadedModule(const char* baseName) {
  struct Search {
    const char* baseName;
    char path[PATH_MAX];
  } search{baseName, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& search = *static_cast<Search*>(data);
        const char* slash = std::strrchr(info->dlpi_name, '/');
        const char* base = slash ? slash + 1 : info->dlpi_name;
        if (std::strcmp(base, search.baseName) != 0 || std::strlen(info->dlpi_name) >= sizeof search.path) {
          return 0;
        }
        std::strcpy(search.path, info->dlpi_name);
        return 1;
      },
      &search);
  if (!search.path[0]) return nullptr;
  void* handle = dlopen(search.path, RTLD_LAZY | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle;
}

void* SearchDefaultModule() {
  if (void* program = dlopen(nullptr, RTLD_LAZY)) {
    if (DefinedBy(program, "gPXRTVersion") || DefinedBy(program, "AZNewHandle")) return program;
    dlclose(program);
  }
  for (const char* name : {"libpxrt.so", "libpxffrt.so"}) {
    if (void* module = LoadedModule(name)) return module;
  }
  return nullptr;
}

ThreadFindings& CurrentFindings() {
  ThreadFindings& own = findings;
  const uint64_t generation = LoaderGeneration();
  if (own.loaderGeneration != generation) {
    own = ThreadFindings{};
    own.loaderGeneration = generation;
  }

  void* module = nullptr;
  if (const uint32_t slot = moduleSlot.load(std::memory_order_relaxed); slot != kNoSlot) {
    module = pthread_getspecific(static_cast<pthread_key_t>(slot));
  }
  if (!module) module = givenModule.load(std::memory_order_relaxed);
  if (!module) {
    if (!own.defaultSearched) {
      own.defaultModule = SearchDefaultModule();
      own.defaultSearched = true;
    }
    module = own.defaultModule;
  }
  if (module != own.module) {
    own.module = module;
    own.addresses.fill(nullptr);
  }
  return own;
}

}  // namespace

void GiveHostModule(void* module) { givenModule.store(module, std::memory_order_relaxed); }

void GiveHostModuleSlot(uint32_t key) { moduleSlot.store(key, std::memory_order_relaxed); }

void* HostRunTimeModule() { return CurrentFindings().module; }

void* LookUpInHostModule(const char* name) {
  void* module = HostRunTimeModule();
  return module ? DefinedBy(module, name) : nullptr;
}

HostAddress FindHostFunction(uint32_t index, const char* name) {
  ThreadFindings& own = CurrentFindings();
  if (!own.module) return {nullptr, nullptr};
  void*& address = own.addresses[index];
  if (!address) {
    void* found = DefinedBy(own.module, name);
    address = found ? found : kMissing;
  }
  return {own.module, address == kMissing ? nullptr : address};
}

}  // namespace qz
