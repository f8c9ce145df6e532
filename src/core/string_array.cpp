/*
 * Resizes, reads, writes and releases arrays whose slots each own a separate string. Elements
 * hides where the slots lie in the two forms, and the other functions work on the span it returns.
 * Growing takes two steps, null slots first and empty strings second, so at each point a slot is
 * either null or owns a string. The cleanup after a failure relies on that.
 */
#include "core/string_array.h"

#include <cstring>
#include <span>

#include "core/guard.h"
#include "core/host_array.h"

namespace qz {
namespace {

// A 1-D host block of 8-byte elements keeps them 8 bytes in.
constexpr uint64_t kHostElementOffset = 8;
constexpr uint64_t kElementSize = sizeof(void*);
constexpr int32_t kHostByteType = 5;

// The span points into the current block, so it must be taken again after a resize.
std::span<void*> Elements(const Array1D_struct& array) {
  const uint32_t count = ArraySize(array);
  if (count == 0) return {};
  uint8_t* data =
      IsHostForm(array) ? *HandleOf(array) + kHostElementOffset : static_cast<uint8_t*>(array.data);
  return {reinterpret_cast<void**>(data), count};
}

void ReleaseString(const Array1D_struct& array, void*& element) noexcept {
  // The slot is cleared before the release, so a later pass over the same slot finds nothing to
  // free.
  void* string = std::exchange(element, nullptr);
  if (!string) return;
  if (IsHostForm(array)) {
    StatusOf([&] { Host().disposeHandle(static_cast<HostHandle>(string)); });
  } else {
    DisposeArray1D(static_cast<Array1D_struct*>(string));
  }
}

// An empty string of the array's form.
void* NewEmptyString(const Array1D_struct& array) {
  if (!IsHostForm(array)) return NewArrayRecord(kEmptyArray<Array1D_struct>);
  HostHandle handle = nullptr;
  if (!Host().resizeNumericArray(&handle, kHostByteType, 1, 0) || !handle) throw QZ_ERROR_OUT_OF_MEMORY;
  std::memset(*handle, 0, sizeof(int32_t));
  return handle;
}

void ResizeOuter(Array1D_struct& array, uint64_t count) {
  if (count >= QZ_ARRAY_HOST_FORM) throw QZ_ERROR_CONTAINER_LIMIT_UINT32;
  ResizeArray(array, kElementSize, kHostElementOffset + kElementSize, static_cast<uint32_t>(count));
}

// Without room to empty it as asked, the array is emptied as far as it goes.
void EmptyAfterFailure(Array1D_struct& array) noexcept {
  // The strings go first, while their slots can still be reached. If the resize to zero then
  // fails, the slots that remain are null.
  for (void*& element : Elements(array)) ReleaseString(array, element);
  StatusOf([&] { ResizeOuter(array, 0); });
}

}  // namespace

uint64_t SetHostStringArrayCount(Array1D_struct& array, uint64_t count) {
  const std::span<void*> before = Elements(array);
  if (count == before.size()) return count;
  // This test stands before the first release, so a refused count changes nothing.
  if (count >= QZ_ARRAY_HOST_FORM) throw QZ_ERROR_CONTAINER_LIMIT_UINT32;
  if (count < before.size()) {
    // Going from 5 to 3 releases strings 3 and 4 before the block shrinks and returns 3. Going
    // from 3 to 5 releases nothing, nulls slots 3 and 4 and returns 3.
    for (void*& dropped : before.subspan(count)) ReleaseString(array, dropped);
  }
  const uint64_t kept = std::min<uint64_t>(before.size(), count);
  ResizeOuter(array, count);
  for (void*& added : Elements(array).subspan(kept)) added = nullptr;
  return kept;
}

void ResizeHostStringArray(Array1D_struct& array, uint64_t count) {
  // A count that no array can hold leaves the array as it was; only a failed resize empties it.
  if (count >= QZ_ARRAY_HOST_FORM) throw QZ_ERROR_CONTAINER_LIMIT_UINT32;
  const int32_t status = StatusOf([&] {
    const uint64_t kept = SetHostStringArrayCount(array, count);
    // Each string is stored as soon as it is made. If one fails, the earlier ones sit in their
    // slots and the later slots are null, which EmptyAfterFailure can release.
    for (void*& added : Elements(array).subspan(kept)) added = NewEmptyString(array);
  });
  if (status != QZ_OK) {
    EmptyAfterFailure(array);
    throw static_cast<KPLIBError_enum>(status);
  }
}

void SetHostStringArrayElement(Array1D_struct& array, uint64_t index, std::string_view text) {
  // The index must be below the array's count, as the span does not check it.
  void*& element = Elements(array)[index];
  if (text.size() >= QZ_ARRAY_HOST_FORM) throw QZ_ERROR_CONTAINER_LIMIT_UINT32;
  const auto length = static_cast<uint32_t>(text.size());
  if (!IsHostForm(array)) {
    if (!element) element = NewEmptyString(array);
    auto& string = *static_cast<Array1D_struct*>(element);
    ResizeArray(string, 1, length);
    if (length > 0) std::memcpy(ArrayData(string), text.data(), length);
    return;
  }
  // The resize works on a copy of the handle, which may start as null. The slot is written only
  // after success, so a failure leaves it as it was.
  auto handle = static_cast<HostHandle>(element);
  if (text.size() > INT32_MAX || !Host().resizeNumericArray(&handle, kHostByteType, 1, length) || !handle) {
    throw QZ_ERROR_OUT_OF_MEMORY;
  }
  element = handle;
  const auto signedLength = static_cast<int32_t>(length);
  // The host form keeps a signed 32-bit length before the bytes, which is why texts above
  // INT32_MAX are refused.
  std::memcpy(*handle, &signedLength, sizeof signedLength);
  if (length > 0) std::memcpy(*handle + sizeof signedLength, text.data(), length);
}

std::string_view HostStringArrayElement(const Array1D_struct& array, uint64_t index) {
  const void* element = Elements(array)[index];
  if (!element) return {};
  if (!IsHostForm(array)) {
    const auto& string = *static_cast<const Array1D_struct*>(element);
    const uint32_t length = ArraySize(string);
    return length ? std::string_view(static_cast<const char*>(ArrayData(string)), length)
                  : std::string_view();
  }
  const auto handle = static_cast<HostHandle>(const_cast<void*>(element));
  int32_t length = 0;
  std::memcpy(&length, *handle, sizeof length);
  // A negative stored length reads as an empty string.
  return {reinterpret_cast<const char*>(*handle + sizeof length), static_cast<size_t>(std::max(length, 0))};
}

void DisposeHostStringArray(Array1D_struct*& array) noexcept {
  if (!array) return;
  EmptyAfterFailure(*array);
  DisposeArray1D(std::exchange(array, nullptr));
}

}  // namespace qz
