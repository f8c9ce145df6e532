#include "media/movie_module.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <string>

namespace qz::media {
namespace {

constinit std::mutex moduleMutex;
constinit std::atomic<const MovieModuleTable*> loadedTable{nullptr};

// The module beside this library comes first: that is where the build and the installation put it.
void* OpenModule() {
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&OpenModule), &self) && self.dli_fname) {
    std::string path = self.dli_fname;
    path.erase(path.find_last_of('/') + 1);
    if (void* handle = dlopen((path + kMovieModuleName).c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
  }
  return dlopen(kMovieModuleName, RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

const MovieModuleTable& MovieModule(KPLIBError_enum whenMissing) {
  if (const MovieModuleTable* table = loadedTable.load(std::memory_order_acquire)) return *table;
  const std::scoped_lock lock(moduleMutex);
  if (const MovieModuleTable* table = loadedTable.load(std::memory_order_relaxed)) return *table;
  void* handle = OpenModule();
  if (!handle) throw whenMissing;
  using Entry = const MovieModuleTable* (*)();
  const auto entry = reinterpret_cast<Entry>(dlsym(handle, kMovieModuleEntry));
  const MovieModuleTable* table = entry ? entry() : nullptr;
  if (!table || table->version != kMovieModuleVersion) {
    dlclose(handle);
    throw whenMissing;
  }
  // The module stays loaded: its codecs may hold threads and tables until the process ends.
  loadedTable.store(table, std::memory_order_release);
  return *table;
}

}  // namespace qz::media
