/*
 * Moves values between records and memory, files or streams, or merely counts them, and handles
 * the version that opens a record. Scalars go through the virtual Advance, which yields a place in
 * the caller's memory or, for files and streams, in a small staging buffer. The memory classes'
 * scalar code thus serves the other back ends too. Byte runs in memory use Span directly; the file
 * and stream classes refuse them.
 */
#include "core/extrainfo/property_exchange.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <istream>
#include <ostream>

#include "core/errors/file_errors.h"

namespace Oculon {
namespace {

// Stored values are little-endian on every host.
void ToStoredOrder(void* value, int width) {
  // Reversing is its own inverse, so the same step serves loading and saving.
  if constexpr (std::endian::native == std::endian::big) {
    std::reverse(static_cast<uint8_t*>(value), static_cast<uint8_t*>(value) + width);
  }
}

// A run of staged bytes is at most one scalar.
constexpr uint64_t kStagingSize = 8;

void RequireStaged(uint64_t n) {
  if (n > kStagingSize) throw QZ_ERROR_DATA_CORRUPTED;
}

}  // namespace

uint8_t* PropertyExchangeGetSize::ReserveBytes(int32_t n) {
  count += static_cast<uint64_t>(std::max(n, 0));
  return nullptr;
}

uint64_t PropertyExchangeGetSize::SkipBytes(int32_t n) {
  count += static_cast<uint64_t>(std::max(n, 0));
  return static_cast<uint64_t>(std::max(n, 0));
}

uint8_t* StrPropertyExchange::Span(uint64_t n) {
  // Compared before subtracting, because `remaining` is unsigned: taking 4 from 3 would wrap to a
  // huge count.
  if (remaining < n) throw QZ_ERROR_DATA_CORRUPTED;
  uint8_t* start = cursor;
  cursor += n;
  remaining -= n;
  return start;
}

uint8_t* StrPropertyExchange::Advance(uint64_t n) { return Span(n); }

uint8_t* StrPropertyExchange::ReserveBytes(int32_t n) {
  if (n < 0) throw QZ_ERROR_DATA_CORRUPTED;
  return Advance(static_cast<uint64_t>(n));
}

uint64_t StrPropertyExchange::SkipBytes(int32_t n) { return reinterpret_cast<uintptr_t>(ReserveBytes(n)); }

void StrPropertyExchange::LoadVersion(uint32_t* value) {
  if (IsLoading()) ExchangeScalar(value, 4);
}

void StrPropertyExchange::SaveVersion(uint32_t value) {
  if (IsSaving()) ExchangeScalar(&value, 4);
}

void StrPropertyExchangeLoad::ExchangeScalar(void* value, int width) {
  const uint8_t* stored = Advance(static_cast<uint64_t>(width));
  if (!stored) throw QZ_ERROR_OUT_OF_MEMORY;
  std::memcpy(value, stored, static_cast<size_t>(width));
  // Swaps the caller's copy, never the source bytes, which may be const.
  ToStoredOrder(value, width);
}

void StrPropertyExchangeLoad::ExchangeBytes(void* data, uint64_t n) {
  // An empty run may come with a null pointer, which memcpy does not allow even for 0 bytes.
  if (n > 0) std::memcpy(data, Span(n), n);
}

void StrPropertyExchangeSave::ExchangeScalar(void* value, int width) {
  uint8_t* stored = Advance(static_cast<uint64_t>(width));
  std::memcpy(stored, value, static_cast<size_t>(width));
  // Swaps the stored copy, so the caller's value keeps its host order.
  ToStoredOrder(stored, width);
}

void StrPropertyExchangeSave::ExchangeBytes(void* data, uint64_t n) {
  if (n > 0) std::memcpy(Span(n), data, n);
}

uint8_t* FilePropertyExchangeLoad::Advance(uint64_t n) {
  RequireStaged(n);
  // Reading an item of size 0 makes fread return 0, which would look like a failure below.
  if (n == 0) return staging_;
  errno = 0;  // a short file has no error of its own
  // The run is read as one item, so a partial read fails as well. The next read overwrites the
  // staging buffer.
  if (std::fread(staging_, n, 1, file_) != 1) throw qz::FileErrorStatus(errno);
  return staging_;
}

void FilePropertyExchangeLoad::ExchangeBytes(void*, uint64_t) { throw QZ_ERROR_DATA_CORRUPTED; }

uint8_t* StreamPropertyExchangeLoad::Advance(uint64_t n) {
  RequireStaged(n);
  errno = 0;
  stream_.read(reinterpret_cast<char*>(staging_), static_cast<std::streamsize>(n));
  if (!stream_) throw qz::FileErrorStatus(errno);
  return staging_;
}

void StreamPropertyExchangeLoad::ExchangeBytes(void*, uint64_t) { throw QZ_ERROR_DATA_CORRUPTED; }

// The caller fills the buffer only after this returns, so the write has to wait. With two values,
// the second call writes the first value and the owner's Flush writes the second.
uint8_t* StreamPropertyExchangeSave::Advance(uint64_t n) {
  RequireStaged(n);
  Flush();
  pending = n;
  return staging_;
}

void StreamPropertyExchangeSave::ExchangeBytes(void*, uint64_t) { throw QZ_ERROR_DATA_CORRUPTED; }

void StreamPropertyExchangeSave::Flush() {
  if (pending == 0) return;
  errno = 0;
  stream_.write(reinterpret_cast<const char*>(staging_), static_cast<std::streamsize>(pending));
  // Cleared before the stream is checked, so a failed write is not repeated by the next Flush.
  pending = 0;
  if (!stream_) throw qz::FileErrorStatus(errno);
}

void ExchangeVersion(PropertyExchange& exchange, int32_t v) {
  if (exchange.IsLoading()) {
    uint32_t stored = 0;
    exchange.LoadVersion(&stored);
    // Versions compare signed: a word of 2^31 or more is a negative version, older than every reader.
    exchange.version = static_cast<int32_t>(stored);
    // The version is set before the throw, so a scope that tolerates newer data carries on with
    // the stored version.
    if (exchange.version > v) throw PropertyExchange::VersionError{};
  } else {
    exchange.version = v;
    exchange.SaveVersion(static_cast<uint32_t>(v));
  }
}

ExchangeVersionScope::ExchangeVersionScope(int32_t v, KPLIBError_enum error, PropertyExchange& exchange)
    : exchange_(exchange), outer_(exchange.version) {
  try {
    ExchangeVersion(exchange, v);
  } catch (PropertyExchange::VersionError) {
    if (error != QZ_OK) throw error;
  }
}

}  // namespace Oculon
