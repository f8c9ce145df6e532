/*
 * Copies a name and its bytes into memory that the entry owns, and frees both on destruction.
 */
#include "core/text_entry.h"

#include <cstring>
#include <utility>

#include "core/guard.h"

namespace qz {

TextEntry::~TextEntry() {
  DisposeMemory(std::exchange(name_, nullptr));
  DisposeMemory(std::exchange(data_, nullptr));
  size_ = 0;
}

void TextEntry::Set(const char* name, const void* data, uint32_t size) {
  Block<char> ownName = DuplicateString(NonNull(name));
  Block<uint8_t> ownData = AllocateBlock<uint8_t>(size);
  if (size > 0) std::memcpy(ownData.get(), NonNull(data), size);
  // Ownership moves to the fields after both copies have succeeded; until then the locals free
  // them on a throw.
  name_ = ownName.release();
  data_ = ownData.release();
  size_ = size;
}

}  // namespace qz
