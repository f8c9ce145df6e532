// The one serialisation visitor. A record is exchanged by one function that names its fields in order; the
// back end that it is handed decides whether that loads, saves or measures the record. Every value is
// little-endian and unpadded. Failures are thrown as statuses.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iosfwd>

#include "qzocore/status.h"

namespace Oculon {

class PropertyExchange {
 public:
  // Thrown by `ExchangeVersion` for data newer than its reader; `ExchangeVersionScope` turns it into a
  // status.
  struct VersionError {};

  // What `BytesLeft` answers when the back end cannot tell.
  static constexpr uint64_t kUnknownSize = UINT64_MAX;

  PropertyExchange() = default;
  PropertyExchange(const PropertyExchange&) = delete;
  PropertyExchange& operator=(const PropertyExchange&) = delete;
  virtual ~PropertyExchange() = default;

  virtual bool IsLoading() const = 0;
  virtual bool IsSaving() const = 0;
  virtual bool IsSizing() const = 0;
  // The next `n` bytes, to be read or written in place; null when sizing.
  virtual uint8_t* ReserveBytes(int32_t n) = 0;
  virtual void EndReserve(const uint8_t* end) { (void)end; }
  // The position in the data, or the bytes counted so far.
  virtual uint64_t GetCursor() const = 0;
  virtual uint64_t SkipBytes(int32_t n) = 0;
  virtual bool IsOlderThan(int32_t v) const { return v > version; }
  virtual bool IsAtLeastVersion(int32_t v) const { return version >= v; }

  void Exchange64(uint64_t* value) { ExchangeScalar(value, 8); }
  void Exchange64(int64_t* value) { ExchangeScalar(value, 8); }
  void Exchange64(double* value) { ExchangeScalar(value, 8); }
  void Exchange32(uint32_t* value) { ExchangeScalar(value, 4); }
  void Exchange32(int32_t* value) { ExchangeScalar(value, 4); }
  void Exchange32(float* value) { ExchangeScalar(value, 4); }
  void Exchange16(uint16_t* value) { ExchangeScalar(value, 2); }
  void Exchange16(int16_t* value) { ExchangeScalar(value, 2); }
  void Exchange8(uint8_t* value) { ExchangeScalar(value, 1); }
  void Exchange8(int8_t* value) { ExchangeScalar(value, 1); }
  void Exchange8(char* value) { ExchangeScalar(value, 1); }

  // A value of any width: loads it, saves it or counts it.
  virtual void ExchangeScalar(void* value, int width) = 0;
  virtual void ExchangeBytes(void* data, uint64_t n) = 0;
  virtual void LoadVersion(uint32_t* value) = 0;
  virtual void SaveVersion(uint32_t value) = 0;
  // The bytes that a load can still read, for checking a stored length; kUnknownSize when not known.
  virtual uint64_t BytesLeft() const = 0;

  // The version of the data being exchanged.
  int32_t version = 0;
};

// Counts the bytes that a save would write.
class PropertyExchangeGetSize final : public PropertyExchange {
 public:
  bool IsLoading() const override { return false; }
  bool IsSaving() const override { return false; }
  bool IsSizing() const override { return true; }
  uint8_t* ReserveBytes(int32_t n) override;
  uint64_t GetCursor() const override { return count; }
  uint64_t SkipBytes(int32_t n) override;
  void ExchangeScalar(void*, int width) override { count += width; }
  void ExchangeBytes(void*, uint64_t n) override { count += n; }
  void LoadVersion(uint32_t*) override {}
  void SaveVersion(uint32_t) override { count += 4; }
  uint64_t BytesLeft() const override { return kUnknownSize; }

  uint64_t count = 0;
};

// Over bytes in memory. Running out of them is QZ_ERROR_DATA_CORRUPTED, and leaves the cursor where it was.
class StrPropertyExchange : public PropertyExchange {
 public:
  StrPropertyExchange(uint8_t* data, uint64_t size) : cursor(data), remaining(size) {}

  uint8_t* ReserveBytes(int32_t n) override;
  uint64_t GetCursor() const override { return reinterpret_cast<uintptr_t>(cursor); }
  uint64_t SkipBytes(int32_t n) override;
  void LoadVersion(uint32_t* value) override;
  void SaveVersion(uint32_t value) override;
  uint64_t BytesLeft() const override { return remaining; }

  // Moves on by `n` bytes and returns where they start.
  virtual uint8_t* Advance(uint64_t n);

  uint8_t* cursor;
  uint64_t remaining;

 protected:
  uint8_t* Span(uint64_t n);
};

class StrPropertyExchangeLoad : public StrPropertyExchange {
 public:
  StrPropertyExchangeLoad(const uint8_t* data, uint64_t size)
      : StrPropertyExchange(const_cast<uint8_t*>(data), size) {}

  bool IsLoading() const override { return true; }
  bool IsSaving() const override { return false; }
  bool IsSizing() const override { return false; }
  void ExchangeScalar(void* value, int width) override;
  void ExchangeBytes(void* data, uint64_t n) override;
};

class StrPropertyExchangeSave : public StrPropertyExchange {
 public:
  using StrPropertyExchange::StrPropertyExchange;

  bool IsLoading() const override { return false; }
  bool IsSaving() const override { return true; }
  bool IsSizing() const override { return false; }
  void ExchangeScalar(void* value, int width) override;
  void ExchangeBytes(void* data, uint64_t n) override;
};

// Reads scalars from an open file. Values wider than 8 bytes and byte runs are QZ_ERROR_DATA_CORRUPTED;
// a failed read is mapped from `errno`.
class FilePropertyExchangeLoad final : public StrPropertyExchangeLoad {
 public:
  explicit FilePropertyExchangeLoad(FILE* file) : StrPropertyExchangeLoad(staging_, 8), file_(file) {}

  uint8_t* Advance(uint64_t n) override;
  void ExchangeBytes(void* data, uint64_t n) override;
  uint64_t BytesLeft() const override { return kUnknownSize; }

 private:
  uint8_t staging_[8] = {};
  FILE* file_;
};

// Reads scalars from a stream, as the file back end does.
class StreamPropertyExchangeLoad final : public StrPropertyExchangeLoad {
 public:
  explicit StreamPropertyExchangeLoad(std::istream& stream)
      : StrPropertyExchangeLoad(staging_, 8), stream_(stream) {}

  uint8_t* Advance(uint64_t n) override;
  void ExchangeBytes(void* data, uint64_t n) override;
  uint64_t BytesLeft() const override { return kUnknownSize; }

 private:
  uint8_t staging_[8] = {};
  std::istream& stream_;
};

// Writes scalars to a stream. Each value is written when the next is asked for: the owner calls `Flush` after
// the last one, which the destructor does not do.
class StreamPropertyExchangeSave final : public StrPropertyExchangeSave {
 public:
  explicit StreamPropertyExchangeSave(std::ostream& stream)
      : StrPropertyExchangeSave(staging_, 8), stream_(stream) {}

  uint8_t* Advance(uint64_t n) override;
  void ExchangeBytes(void* data, uint64_t n) override;
  uint64_t BytesLeft() const override { return kUnknownSize; }
  void Flush();

  uint64_t pending = 0;

 private:
  uint8_t staging_[8] = {};
  std::ostream& stream_;
};

// Loads the stored version, or saves `v`. Stored data newer than `v` throws VersionError.
void ExchangeVersion(PropertyExchange& exchange, int32_t v);

// Exchanges a version for the fields of one record, and gives the exchange its former version back when the
// record is done. Data newer than the reader is `error`; an `error` of 0 lets the load go on.
class ExchangeVersionScope {
 public:
  ExchangeVersionScope(int32_t v, KPLIBError_enum error, PropertyExchange& exchange);
  ExchangeVersionScope(const ExchangeVersionScope&) = delete;
  ExchangeVersionScope& operator=(const ExchangeVersionScope&) = delete;
  ~ExchangeVersionScope() { exchange_.version = outer_; }

 private:
  PropertyExchange& exchange_;
  int32_t outer_;
};

// The version of the image exchange and of custom data.
inline constexpr int32_t kOculonExchangeVersion = 0x71010;

}  // namespace Oculon
