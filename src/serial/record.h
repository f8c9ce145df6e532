// The remote image record as the library fills and reads it: which fields a version has, and the image
// conversions in both directions.
#pragma once

#include <cstdint>

#include "qzocore/remote.h"

namespace qz {

// Whether a record of `version` has the fields that came with `since`.
constexpr bool Has(int32_t version, int32_t since) { return version >= since; }

// The bytes of a record of `version`: those of the newest listed version not above it, 0 below 64.
size_t RecordExtent(int32_t version);

// The sender byte order of a little-endian machine, such as this one.
inline constexpr uint32_t kLittleEndian = 1;

struct RecordRequest {
  QzSettingsSource source = QZ_SETTINGS_REMOTE;
  int32_t compression = QZ_COMPRESSION_NONE;
  uint32_t flattenType = QZ_FLATTEN_PIXELS;
  uint32_t quality = 0;
  int32_t uniqueName = 0;
  uint32_t privateImage = 0;
  // A form that has no flatten-type field cannot carry an image by reference.
  bool byReferenceAllowed = true;
};

// As `RpcConvertToRPCImage4`. On failure the record is released and cleared before the status is thrown.
void ConvertToRecord(RemoteImageRecord& record, const Image& image, int32_t version,
                     const RecordRequest& request);

// As `RpcConvertToKPImage3`.
void ConvertFromRecord(Image*& image, const RemoteImageRecord& record, int32_t version, const char* name);

// As `rpcDisposeImageBytes2`.
void ReleaseRecord(RemoteImageRecord& record, bool ownsPixels, int32_t version) noexcept;

// This machine's id and this process's id, as `GetProcessUniqueInfo` gives them.
struct ProcessIdentity {
  uint64_t machineId;
  uint32_t processId;
};
ProcessIdentity ThisProcess();

}  // namespace qz
