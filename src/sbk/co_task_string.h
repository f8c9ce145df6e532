// A zero-terminated string in a buffer of the C heap, which other modules may take over and free.
#pragma once

#include <cstdint>
#include <utility>

namespace qz::sbk {

// Always owns a buffer with a terminator after its units; an empty string's buffer holds just that.
// Allocation failures throw std::bad_alloc.
template <class Unit>
class BasicCoTaskString {
 public:
  BasicCoTaskString() : BasicCoTaskString(nullptr, 0) {}
  // Null counts as empty; a text longer than 0xFFFFFFFF units throws OutOfRange.
  explicit BasicCoTaskString(const Unit* text);
  BasicCoTaskString(const Unit* text, uint32_t length);
  BasicCoTaskString(const BasicCoTaskString& other) : BasicCoTaskString(other.CStr(), other.Length()) {}
  BasicCoTaskString(BasicCoTaskString&& other) noexcept
      : begin_(std::exchange(other.begin_, nullptr)),
        end_(std::exchange(other.end_, nullptr)),
        capacityEnd_(std::exchange(other.capacityEnd_, nullptr)) {}
  BasicCoTaskString& operator=(const BasicCoTaskString& other) {
    Assign(other.CStr(), other.Length());
    return *this;
  }
  ~BasicCoTaskString();

  // `length` units of `text`; a null `text` counts as empty. Reallocates when the capacity is too small or
  // more than twice what is needed, so that it fits exactly; the string's own buffer is left alone.
  void Assign(const Unit* text, uint32_t length);

  // A string of `length` units that the caller fills in; it is already terminated.
  static BasicCoTaskString OfLength(uint32_t length);

  uint32_t Length() const { return static_cast<uint32_t>(end_ - begin_); }
  uint32_t Capacity() const { return static_cast<uint32_t>(capacityEnd_ - begin_); }
  const Unit* CStr() const { return begin_; }
  Unit* Data() { return begin_; }

 private:
  // Makes room for `length` units and the terminator, and sets the length.
  void Resize(uint32_t length);

  Unit* begin_ = nullptr;
  Unit* end_ = nullptr;
  Unit* capacityEnd_ = nullptr;
};

using CoTaskString = BasicCoTaskString<char>;
using CoTaskWideString = BasicCoTaskString<char16_t>;

extern template class BasicCoTaskString<char>;
extern template class BasicCoTaskString<char16_t>;

}  // namespace qz::sbk
