// Writes enhanced-metafile records: the header, the records in between, and the end record.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <vector>

#include "graphics/metafile/emf_format.h"

namespace qz::emf {

class Writer {
 public:
  Writer() { bytes_.resize(kHeaderSize); }

  // Starts a record; values follow with `Put`, and the next `Begin` or `Finish` closes it.
  void Begin(uint32_t type) {
    Close();
    start_ = bytes_.size();
    Put<uint32_t>(type);
    Put<uint32_t>(0);
    ++records_;
  }

  template <class T>
  requires std::is_trivially_copyable_v<T>
  void Put(const std::type_identity_t<T>& value) {
    const size_t at = bytes_.size();
    bytes_.resize(at + sizeof value);
    std::memcpy(bytes_.data() + at, &value, sizeof value);
  }

  void PutBytes(std::span<const uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  void PutZeros(size_t count) { bytes_.resize(bytes_.size() + count); }

  // The record of `type` with 32-bit values only.
  void Record(uint32_t type, std::initializer_list<int32_t> values) {
    Begin(type);
    for (const int32_t value : values) Put<int32_t>(value);
  }

  // The offset of the next byte from the start of the open record.
  uint32_t RecordOffset() const { return static_cast<uint32_t>(bytes_.size() - start_); }

  // Ends with the end record and fills in the header.
  std::vector<uint8_t> Finish(const RectL& bounds, const RectL& frame, uint16_t handles) {
    Record(kEof, {0, 16, 20});
    Close();
    Header header{};
    header.bounds = bounds;
    header.frame = frame;
    header.signature = kSignature;
    header.version = 0x10000;
    header.bytes = static_cast<uint32_t>(bytes_.size());
    header.records = records_ + 1;
    header.handles = handles;
    header.deviceWidth = kReferenceWidthPixels;
    header.deviceHeight = kReferenceHeightPixels;
    header.millimetresWidth = kReferenceWidthMillimetres;
    header.millimetresHeight = kReferenceHeightMillimetres;
    const uint32_t head[2] = {kHeader, kHeaderSize};
    std::memcpy(bytes_.data(), head, sizeof head);
    std::memcpy(bytes_.data() + sizeof head, &header, sizeof header);
    return std::move(bytes_);
  }

 private:
  void Close() {
    if (start_ == 0) return;
    bytes_.resize((bytes_.size() + 3) / 4 * 4);
    const auto size = static_cast<uint32_t>(bytes_.size() - start_);
    std::memcpy(bytes_.data() + start_ + 4, &size, 4);
    start_ = 0;
  }

  std::vector<uint8_t> bytes_;
  size_t start_ = 0;
  uint32_t records_ = 0;
};

}  // namespace qz::emf
