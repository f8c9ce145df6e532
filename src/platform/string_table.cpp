/*
 * Finds a module's string by binary search over its id table and copies it, cut to fit, into the
 * caller's buffer.
 */
#include "platform/string_table.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace qz {
namespace {

const char* FindString(const QzStringTable* module, uint32_t id) {
  if (!module || !module->entries) return nullptr;
  const std::span entries(module->entries, module->count);
  // The table must be in ascending id order. The search stops at the first id not below `id`, so a
  // gap is caught by the comparison that follows.
  const auto entry = std::ranges::lower_bound(entries, id, {}, &QzStringEntry::id);
  return entry != entries.end() && entry->id == id ? entry->text : nullptr;
}

}  // namespace

bool LoadModuleString(const QzStringTable* module, uint32_t id, char* buffer, size_t capacity) noexcept {
  const char* text = FindString(module, id);
  // Must come before `capacity - 1`, which would wrap around for 0.
  if (capacity == 0) return text != nullptr;
  size_t length = 0;
  if (text) {
    length = strnlen(text, capacity - 1);
    std::memcpy(buffer, text, length);
  }
  buffer[length] = '\0';
  return text != nullptr;
}

}  // namespace qz
