// Named numeric results of an inspection, for the application that builds inspections.
#include <string>

#include "core/guard.h"
#include "core/memory.h"
#include "hostbind/strings/host_strings.h"
#include "qzocore/host.h"

namespace qz {
namespace {

using ResultName = std::basic_string<char, std::char_traits<char>, Allocator<char>>;

ResultName NameOf(QzHostHandle name) {
  const std::string_view text = HostStringText(name);
  return ResultName(text.data(), text.size());
}

}  // namespace
}  // namespace qz

using namespace qz;

// Names compare byte by byte, a prefix first.
struct QzResultsManager : Allocated {
  Map<ResultName, uint32_t> results;
};

QzResultsManager* Priv_HMLXCreateResultsManager(void) {
  QzResultsManager* manager = nullptr;
  Guarded([&] { manager = new QzResultsManager; });
  return manager;
}

// Without memory for the name, nothing is added or removed, and nothing is found.
void Priv_HMLXAddResult(QzResultsManager* manager, QzHostHandle name, uint32_t value) {
  if (manager) Guarded([&] { manager->results.insert_or_assign(NameOf(name), value); });
}

void Priv_HMLXGetResult(QzResultsManager* manager, QzHostHandle name, uint32_t* value) {
  if (!value) return;
  *value = QZ_RESULT_MISSING;
  if (!manager) return;
  Guarded([&] {
    const auto found = manager->results.find(NameOf(name));
    if (found != manager->results.end()) *value = found->second;
  });
}

void Priv_HMLXRemoveResult(QzResultsManager* manager, QzHostHandle name) {
  if (manager) Guarded([&] { manager->results.erase(NameOf(name)); });
}

void Priv_HMLXResetManager(QzResultsManager* manager) {
  if (manager) manager->results.clear();
}

void Priv_HMLXDisposeManager(QzResultsManager* manager) { delete manager; }
