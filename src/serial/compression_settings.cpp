// The compressor registries and the settings exports.
#include "core/guard.h"
#include "serial/compressor_kinds.h"

namespace qz {
namespace {

struct CompressorSet {
  NoCompression none;
  JpegCompression jpeg;
  BinCompression bin;
};

// Constant initialisation makes the registries, the lock and the settings usable before any
// dynamic initialiser has run.
constinit CompressorSet remoteCompressors;
constinit CompressorSet flattenCompressors;

constinit std::mutex settingsLock;
constinit CompressionSettings settings;

// Null passes, as there is nothing to set. The value is judged as signed, so 0xFFFFFFFF counts as
// -1 and fails; 0 and 1000 are both allowed.
bool IsValidQuality(const uint32_t* quality) {
  return !quality ||
         (static_cast<int32_t>(*quality) >= 0 && static_cast<int32_t>(*quality) <= int32_t{kMaxQuality});
}

ImageCompressor& RequireCompressor(Registry registry, int32_t type) {
  return Required(FindCompressor(registry, type), QZ_ERROR_INVALID_COMPRESSION_TYPE);
}

}  // namespace

// The result points into static storage, so callers never free it.
ImageCompressor* FindCompressor(Registry registry, int32_t type) {
  CompressorSet& set = registry == Registry::kRemote ? remoteCompressors : flattenCompressors;
  switch (type) {
    case QZ_COMPRESSION_NONE:
      return &set.none;
    case QZ_COMPRESSION_TURBOJPEG:
      return &set.jpeg;
    case QZ_COMPRESSION_BIN:
      return &set.bin;
    default:
      return nullptr;
  }
}

std::unique_lock<std::mutex> LockCompressionSettings() { return std::unique_lock(settingsLock); }

CompressionSettings& Settings() { return settings; }

}  // namespace qz

using namespace qz;

// A set goes to both registries, a query only to the remote one. A type that neither registry
// knows changes nothing and raises no error here, unlike in `RpcImageCompression2`.
int32_t rpcImageCompression(int32_t* type, void* parameters, uint32_t set) {
  return Guarded([&] {
    const auto lock = LockCompressionSettings();
    if (!type) return;
    if (!set) *type = settings.remoteCompression;
    auto* quality = static_cast<uint32_t*>(parameters);
    if (ImageCompressor* compressor = FindCompressor(Registry::kRemote, *type)) {
      compressor->Parameters(quality, set != 0);
      settings.remoteCompression = *type;
    }
    // A query ends here, before the flatten settings could be touched.
    if (!set) return;
    if (ImageCompressor* compressor = FindCompressor(Registry::kFlatten, *type)) {
      compressor->Parameters(quality, true);
      settings.flattenCompression = *type;
    }
  });
}

int32_t RpcImageCompression2(int32_t* type, uint32_t* quality, uint32_t set) {
  return Guarded([&] {
    const auto lock = LockCompressionSettings();
    if (!type) return;
    if (set && !IsValidQuality(quality)) throw QZ_ERROR_INVALID_QUALITY;
    if (!set) *type = settings.remoteCompression;
    // The type is stored only after the lookup and the quality call, so an exception from either
    // leaves the old type in force.
    RequireCompressor(Registry::kRemote, *type).Parameters(quality, set != 0);
    settings.remoteCompression = *type;
  });
}

// The compression (`type` with `quality`) and the flatten type are handled apart: a null `type` or
// a null `flattenType` skips its half, and a null `type` leaves `quality` unused.
int32_t FlattenImageCompression(int32_t* type, uint32_t* flattenType, uint32_t* quality, uint32_t set) {
  return Guarded([&] {
    const auto lock = LockCompressionSettings();
    if (type) {
      if (set && !IsValidQuality(quality)) throw QZ_ERROR_INVALID_QUALITY;
      if (!set) *type = settings.flattenCompression;
      RequireCompressor(Registry::kFlatten, *type).Parameters(quality, set != 0);
      settings.flattenCompression = *type;
    }
    if (!flattenType) return;
    if (!set) {
      *flattenType = settings.flattenType;
    } else if (*flattenType > QZ_FLATTEN_BY_REFERENCE) {
      throw QZ_ERROR_INVALID_FLATTEN_TYPE;
    } else {
      settings.flattenType = *flattenType;
    }
  });
}
