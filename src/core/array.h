// Array records of both forms, for the code that fills and reads a caller's arrays.
#pragma once

#include <algorithm>
#include <concepts>
#include <span>
#include <utility>

#include "core/memory.h"
#include "qzocore/arrays.h"
#include "qzocore/status.h"
#include "sbk/checked.h"

namespace qz {

template <class T>
concept ArrayRecord = std::same_as<T, Array1D_struct> || std::same_as<T, Array2D_struct>;

// An empty record that owns its data.
template <ArrayRecord Record>
inline constexpr Record kEmptyArray = {nullptr, 0, 0, QZ_ARRAY_UNBOUNDED};

struct ArrayExtent {
  uint32_t rows;
  uint32_t columns;
};

inline bool IsHostForm(const Array1D_struct& array) { return array.count == QZ_ARRAY_HOST_FORM; }
inline bool IsHostForm(const Array2D_struct& array) { return array.rows == QZ_ARRAY_HOST_FORM; }

bool OwnsData(const ArrayRecord auto& array) { return array.bound == QZ_ARRAY_UNBOUNDED; }

uint32_t ArraySize(const Array1D_struct& array);
ArrayExtent ArraySize(const Array2D_struct& array);

// Throws for a host record without a handle.
void* ArrayData(const Array1D_struct& array);
void* ArrayData(const Array2D_struct& array);

void ResizeArray(Array1D_struct& array, uint64_t elementSize, uint32_t count);
void ResizeArray(Array1D_struct& array, uint64_t elementSize, uint64_t oneElementBlockSize, uint32_t count);
void ResizeArray(Array2D_struct& array, uint64_t elementSize, ArrayExtent extent);

// Leaves the array without elements, and releases the data that it owns.
void EmptyArray(Array1D_struct& array);
void EmptyArray(Array2D_struct& array);

// A copy of `record` in a block that a caller can pass to `DisposeArray1D` or `DisposeArray2D`.
template <ArrayRecord Record>
Record* NewArrayRecord(const Record& record) {
  return new (Allocate(sizeof record)) Record(record);
}

// The array's elements, taken as `T`.
template <class T>
std::span<T> ArrayElements(const Array1D_struct& array) {
  static_assert(alignof(T) <= 4, "a host array's elements lie four bytes into its block");
  const uint32_t count = ArraySize(array);
  return count == 0 ? std::span<T>() : std::span(static_cast<T*>(ArrayData(array)), count);
}

// Resizes the array to `count` elements of `T`, and returns them for filling.
template <class T>
std::span<T> ResizeArrayOf(Array1D_struct& array, uint64_t count) {
  if (count >= QZ_ARRAY_HOST_FORM) throw QZ_ERROR_CONTAINER_LIMIT_UINT32;
  ResizeArray(array, sizeof(T), static_cast<uint32_t>(count));
  return ArrayElements<T>(array);
}

template <class T>
void AssignArray(Array1D_struct& array, std::span<const std::type_identity_t<T>> values) {
  std::ranges::copy(values, ResizeArrayOf<T>(array, values.size()).begin());
}

// A record of the library's own, in the internal form whatever the thread's environment.
template <ArrayRecord Record>
class OwnedArray {
 public:
  OwnedArray() = default;
  OwnedArray(OwnedArray&& other) noexcept : record_(std::exchange(other.record_, kEmptyArray<Record>)) {}
  OwnedArray& operator=(OwnedArray other) noexcept {
    std::swap(record_, other.record_);
    return *this;
  }
  ~OwnedArray() { DisposeMemory(record_.data); }

  Record* get() { return &record_; }
  const Record* get() const { return &record_; }
  Record& operator*() { return record_; }
  const Record& operator*() const { return record_; }

 private:
  Record record_ = kEmptyArray<Record>;
};

using OwnedArray1D = OwnedArray<Array1D_struct>;
using OwnedArray2D = OwnedArray<Array2D_struct>;

}  // namespace qz
