// A named block of bytes: one key of custom data, or one text chunk of an image file.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/memory.h"

namespace qz {

class TextEntry : public Allocated {
 public:
  TextEntry() = default;
  TextEntry(const TextEntry&) = delete;
  TextEntry& operator=(const TextEntry&) = delete;
  virtual ~TextEntry();

  // Fills an empty entry with copies of `name` and `data`. On failure the entry stays empty.
  void Set(const char* name, const void* data, uint32_t size);

  const char* name() const { return name_; }
  std::span<const uint8_t> data() const { return {data_, size_}; }

 private:
  char* name_ = nullptr;
  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
};

}  // namespace qz
