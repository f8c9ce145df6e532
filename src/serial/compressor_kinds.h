// The three compressors. Each is stateless but for the JPEG quality, which changes under the settings lock.
#pragma once

#include <atomic>

#include "serial/compressor.h"

namespace qz {

// The image's own lines, not copied: border and padding included, in this machine's byte order.
class NoCompression final : public ImageCompressor {
 public:
  void Compress(RemoteImageRecord& record, int32_t version, const Image& source) const override;
  void Check(const RemoteImageRecord& record, int32_t version) const override;
  void Decompress(Image& destination, const RemoteImageRecord& record, int32_t version) const override;
  void Parameters(uint32_t* quality, bool set) override;
};

// A JPEG stream of the pixels inside the border: grey for U8 records, else colour from RGB32.
class JpegCompression final : public ImageCompressor {
 public:
  void Compress(RemoteImageRecord& record, int32_t version, const Image& source) const override;
  void Check(const RemoteImageRecord& record, int32_t version) const override;
  void Decompress(Image& destination, const RemoteImageRecord& record, int32_t version) const override;
  void Parameters(uint32_t* quality, bool set) override;

 private:
  std::atomic<uint32_t> quality_{kDefaultJpegQuality};
};

// One bit per pixel: set where the 8-bit value is not 0.
class BinCompression final : public ImageCompressor {
 public:
  void Compress(RemoteImageRecord& record, int32_t version, const Image& source) const override;
  void Check(const RemoteImageRecord& record, int32_t version) const override;
  void Decompress(Image& destination, const RemoteImageRecord& record, int32_t version) const override;
  void Parameters(uint32_t* quality, bool set) override;
};

// The quality that the compressors without one report.
inline void ReportFullQuality(uint32_t* quality) {
  if (quality) *quality = kMaxQuality;
}

}  // namespace qz
