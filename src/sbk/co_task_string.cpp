/*
 * Fills, resizes and frees the string's buffer. Construction from text goes through Assign, which
 * copies the units after Resize has made room. Resize alone allocates and writes the terminator;
 * OfLength stops there and leaves the units to the caller.
 */
#include "sbk/co_task_string.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "sbk/exception.h"

namespace qz::sbk {

template <class Unit>
BasicCoTaskString<Unit>::BasicCoTaskString(const Unit* text) {
  const size_t length = text ? std::char_traits<Unit>::length(text) : 0;
  if (length > UINT32_MAX) throw exception::OutOfRange();
  Assign(text, static_cast<uint32_t>(length));
}

template <class Unit>
BasicCoTaskString<Unit>::BasicCoTaskString(const Unit* text, uint32_t length) {
  Assign(text, length);
}

template <class Unit>
BasicCoTaskString<Unit>::~BasicCoTaskString() {
  std::free(std::exchange(begin_, nullptr));
}

template <class Unit>
void BasicCoTaskString<Unit>::Assign(const Unit* text, uint32_t length) {
  if (begin_ && text == begin_) return;
  if (!text) length = 0;
  // A part of the string itself is moved to the front before the buffer may move.
  const bool ownPart = begin_ && text > begin_ && text <= capacityEnd_;
  if (ownPart) std::memmove(begin_, text, length * sizeof(Unit));
  Resize(length);
  if (length && !ownPart) std::memmove(begin_, text, length * sizeof(Unit));
}

template <class Unit>
void BasicCoTaskString<Unit>::Resize(uint32_t length) {
  const uint64_t capacity = Capacity();
  // With a capacity of 10, lengths 5 to 10 keep the buffer, while 4 shrinks it and 11 grows it.
  if (!begin_ || length > capacity || uint64_t{length} * 2 < capacity) {
    // A failed realloc leaves the old block valid, and begin_ changes only after the check, so the
    // destructor still frees the right block.
    void* buffer = std::realloc(begin_, (uint64_t{length} + 1) * sizeof(Unit));
    if (!buffer) throw std::bad_alloc();
    begin_ = static_cast<Unit*>(buffer);
    capacityEnd_ = begin_ + length;
  }
  end_ = begin_ + length;
  *end_ = Unit{};
}

template <class Unit>
BasicCoTaskString<Unit> BasicCoTaskString<Unit>::OfLength(uint32_t length) {
  BasicCoTaskString string;
  string.Resize(length);
  return string;
}

template class BasicCoTaskString<char>;
template class BasicCoTaskString<char16_t>;

}  // namespace qz::sbk
