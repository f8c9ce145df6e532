// The three compressors of an image's pixels in a remote record, and the settings that choose them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "qzocore/image.h"
#include "qzocore/remote.h"

namespace qz {

// Each compressor writes and reads one byte form of the pixels. The caller has checked the record with
// `Check` before it shaped the destination like the record.
class ImageCompressor {
 public:
  // Fills the record's pixel-data size and pointer, and for a form of its own the pixel type.
  virtual void Compress(RemoteImageRecord& record, int32_t version, const Image& source) const = 0;
  // Throws unless the record's pixel data fits its geometry. Called only for a record with pixels.
  virtual void Check(const RemoteImageRecord& record, int32_t version) const = 0;
  virtual void Decompress(Image& destination, const RemoteImageRecord& record, int32_t version) const = 0;
  // Gets or sets the quality; a null quality does nothing.
  virtual void Parameters(uint32_t* quality, bool set) = 0;

 protected:
  constexpr ImageCompressor() = default;
  ~ImageCompressor() = default;
};

// One registry of compressors; the remote and the flatten settings each have their own, so that their JPEG
// qualities stay apart. Null for an unknown type.
enum class Registry { kRemote, kFlatten };
ImageCompressor* FindCompressor(Registry registry, int32_t type);

// The compression settings, which the lock guards. A conversion into a record holds it throughout.
struct CompressionSettings {
  int32_t remoteCompression = QZ_COMPRESSION_NONE;
  int32_t flattenCompression = QZ_COMPRESSION_NONE;
  uint32_t flattenType = QZ_FLATTEN_PIXELS;
};

std::unique_lock<std::mutex> LockCompressionSettings();
// Only while the lock is held.
CompressionSettings& Settings();

// The JPEG qualities: in tenths of the JPEG library's quality.
inline constexpr uint32_t kDefaultJpegQuality = 750;
inline constexpr uint32_t kMaxQuality = 1000;

}  // namespace qz
