#include "core/extrainfo/byte_arrays.h"

#include <algorithm>
#include <cstring>

#include "core/array.h"
#include "core/guard.h"

namespace qz {
namespace {

uint8_t* Bytes(Array1D_struct& array) {
  return ArraySize(array) == 0 ? nullptr : static_cast<uint8_t*>(ArrayData(array));
}

}  // namespace

void ResizeByteArray1D(Array1D_struct& array, uint64_t n) {
  // The count 0xFFFFFFFF would mark the record as the host's.
  if (n >= QZ_ARRAY_HOST_FORM) throw QZ_ERROR_CONTAINER_LIMIT_UINT32;
  ResizeArray(array, 1, 8, static_cast<uint32_t>(n));
}

void ResetByteArray1D(Array1D_struct*& slot) {
  ThrowIfFailed(DisposeArray1D(slot));
  slot = nullptr;
  ThrowIfFailed(NewArray1D(&slot));
}

uint64_t SetByteArray1DSize(Array1D_struct& array, uint64_t n) {
  const uint64_t old = ArraySize(array);
  if (old != n) ResizeByteArray1D(array, n);
  return std::min(old, n);
}

uint64_t SetByteArray1DSizeZeroed(Array1D_struct& array, uint64_t n) {
  const uint64_t kept = SetByteArray1DSize(array, n);
  if (n > kept) std::memset(Bytes(array) + kept, 0, n - kept);
  return kept;
}

void AssignByteArray1D(Array1D_struct*& slot, const void* bytes, uint64_t n) {
  try {
    SetByteArray1DSize(Required(slot, QZ_ERROR_MEMORY), n);
    if (n > 0) std::memcpy(Bytes(*slot), bytes, n);
  } catch (...) {
    ResetByteArray1D(slot);
    throw;
  }
}

void CopyByteArray1D(Array1D_struct*& destination, const Array1D_struct& source) {
  const uint32_t n = ArraySize(source);
  AssignByteArray1D(destination, n == 0 ? nullptr : ArrayData(source), n);
}

void RequireStoredBytes(const Oculon::PropertyExchange& exchange, uint64_t count, uint64_t elementSize) {
  if (exchange.IsLoading() && SaturatingMul(count, elementSize) > exchange.BytesLeft()) {
    throw QZ_ERROR_DATA_CORRUPTED;
  }
}

void ExchangeByteArray1DLength(Array1D_struct& array, Oculon::PropertyExchange& exchange) {
  uint32_t length = exchange.IsLoading() ? 0 : ArraySize(array);
  exchange.Exchange32(&length);
  if (exchange.IsLoading()) {
    RequireStoredBytes(exchange, length);
    SetByteArray1DSizeZeroed(array, length);
  }
}

void ExchangeByteArray1D(Array1D_struct& array, Oculon::PropertyExchange& exchange) {
  ExchangeByteArray1DLength(array, exchange);
  const uint32_t length = ArraySize(array);
  uint8_t* bytes = Bytes(array);
  for (uint32_t i = 0; i < length; ++i) exchange.Exchange8(&bytes[i]);
}

void ReverseBytes32(void* word) {
  auto* bytes = static_cast<uint8_t*>(word);
  std::reverse(bytes, bytes + 4);
}

FILE* OpenFileIfNamed(const char* name, const char* mode) { return name ? std::fopen(name, mode) : nullptr; }

}  // namespace qz
