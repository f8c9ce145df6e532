/// Remote image records, which carry an image to another process and back, and the compression of their
/// pixels.
///
/// A record grows with its version: each caller allocates the extent of the version that it speaks and
/// passes that version to every function, which reads and writes no field beyond it.
#pragma once

#include "qzocore/base.h"
#include "qzocore/image.h"

QZ_BEGIN_C

/// The record versions, and the bytes that a record of each version takes.
enum {
  QZ_REMOTE_RECORD_V64 = 64,
  QZ_REMOTE_RECORD_V68 = 68,
  QZ_REMOTE_RECORD_V88 = 88,
  QZ_REMOTE_RECORD_V92 = 92,
  QZ_REMOTE_RECORD_V96 = 96,
  QZ_REMOTE_RECORD_V104 = 104,
  QZ_REMOTE_RECORD_V1000 = 1000,
};
enum {
  QZ_REMOTE_RECORD_V64_SIZE = 80,
  QZ_REMOTE_RECORD_V68_SIZE = 84,
  QZ_REMOTE_RECORD_V88_SIZE = 116,
  QZ_REMOTE_RECORD_V92_SIZE = 120,
  QZ_REMOTE_RECORD_V96_SIZE = 124,
  QZ_REMOTE_RECORD_V104_SIZE = 136,
  QZ_REMOTE_RECORD_V1000_SIZE = 152,
};

/// How the pixels travel.
typedef enum QzCompression QZ_BASE_INT32 {
  QZ_COMPRESSION_NONE = 0,  ///< The image's own lines, border and padding included, in the sender's order.
  QZ_COMPRESSION_TURBOJPEG = 1,  ///< A JPEG stream of the pixels inside the border: grey, or colour.
  QZ_COMPRESSION_BIN = 2,        ///< One bit per pixel, least significant first; each row starts a byte.
} QzCompression;

/// What travels.
typedef enum QzFlattenType QZ_BASE_UINT32 {
  QZ_FLATTEN_PIXELS = 0,        ///< Pixels and overlays.
  QZ_FLATTEN_WITH_INFO = 1,     ///< Pixels, overlays and the property blob of extra information.
  QZ_FLATTEN_BY_REFERENCE = 2,  ///< Only the image's address, honoured inside the writing process alone.
} QzFlattenType;

/// Where a conversion into a record takes its compression and flatten type from.
typedef enum QzSettingsSource QZ_BASE_UINT32 {
  QZ_SETTINGS_REMOTE = 0,    ///< The remote compression, flatten type 0.
  QZ_SETTINGS_FLATTEN = 1,   ///< The flatten compression and flatten type.
  QZ_SETTINGS_EXPLICIT = 2,  ///< The arguments, with the flatten compressors.
} QzSettingsSource;

/// Pixel data of compression 0 points into the source image and is never the record's. Other payloads are
/// C heap blocks (`malloc`), which `rpcDisposeImageBytes2` frees.
typedef struct RemoteImageRecord {
  // From version 64: the first ten words of the image record.
  uint32_t infoWord;
  float infoFactorX;
  float infoFactorY;
  int32_t pixelType;
  int32_t width;
  int32_t height;
  int32_t offsetX;
  int32_t offsetY;
  int32_t border;
  int32_t lineWidth;
  int32_t compressionType;
  uint32_t legacyAddress;  ///< Written 0; read, sign-extended, as the source address when that is 0.
  uint32_t pixelDataSize;
  uint32_t reserved1;
  void* pixelData;
  uint32_t overlaySize;
  uint32_t reserved2;
  void* overlayData;
  // From version 68.
  uint32_t bitDepth;
  // From version 88.
  uint32_t propertyBlobSize;
  void* propertyBlob;
  uint32_t flattenType;
  uint32_t reserved3;
  void* imageAddress;  ///< Flatten type 2 only.
  uint32_t privateImage;
  // From version 92.
  uint32_t senderByteOrder;  ///< 1 for little-endian.
  // From version 96.
  uint32_t overlayFormat;
  uint32_t reserved4;
  // From version 104.
  uint64_t sourceImageAddress;
  // From version 1000.
  uint64_t machineId;
  uint32_t processId;
  uint32_t uniqueName;
} RemoteImageRecord;

static_assert(sizeof(RemoteImageRecord) == QZ_REMOTE_RECORD_V1000_SIZE &&
                  offsetof(RemoteImageRecord, pixelData) == 56 &&
                  offsetof(RemoteImageRecord, bitDepth) == 80 &&
                  offsetof(RemoteImageRecord, flattenType) == 96 &&
                  offsetof(RemoteImageRecord, senderByteOrder) == 116 &&
                  offsetof(RemoteImageRecord, sourceImageAddress) == 128,
              "shared layout");

/// Sets the extent of `version` to zero. A null record, or a version not listed, is left alone.
QZ_API void rpcInitImage2(RemoteImageRecord* record, int32_t version);

/// Frees the payloads that the record owns, then clears it. Pixel data of compression 0 is freed only when
/// `ownsPixels` is not 0. A null record is ignored.
QZ_API void rpcDisposeImageBytes2(RemoteImageRecord* record, int32_t ownsPixels, int32_t version);

/// Fills a cleared record from `image`, which the caller locks. The whole conversion holds the compression
/// settings. With `QZ_SETTINGS_EXPLICIT`, a quality above 1000 is QZ_ERROR_INVALID_QUALITY, a flatten type
/// above 2 QZ_ERROR_INVALID_FLATTEN_TYPE, an unknown compression QZ_ERROR_INVALID_COMPRESSION_TYPE; the
/// quality holds for this call only. A version without a flatten-type field (below 88) cannot carry an image
/// by reference, so flatten type 2 counts as 0 there. A JPEG that cannot be written (a side above 65500) is
/// QZ_ERROR_UNABLE_TO_WRITE_DATA. On failure the record is released and cleared.
QZ_API int32_t RpcConvertToRPCImage4(RemoteImageRecord* record, const Image* image, int32_t version,
                                     QzSettingsSource source, int32_t compression, uint32_t flattenType,
                                     uint32_t quality, int32_t uniqueName, uint32_t privateImage);

/// `RpcConvertToRPCImage4` with `uniqueName` 0.
QZ_API int32_t RpcConvertToRPCImage3(RemoteImageRecord* record, const Image* image, int32_t version,
                                     QzSettingsSource source, int32_t compression, uint32_t flattenType,
                                     uint32_t quality, uint32_t privateImage);

/// `RpcConvertToRPCImage4` with the remote settings.
QZ_API int32_t rpcConvertToRPCImage2(RemoteImageRecord* record, const Image* image, int32_t version);

/// Rebuilds an image from `record`. If `*image` is a registered image (and the record asks for no unique
/// name), it is reshaped and its extra information replaced; else a private image called `name` is found or
/// made when the record asks for one, and otherwise the public image "remote image <address>". Offsets and
/// calibration are not applied, and overlays do not come back. The image is locked while it is rebuilt.
///
/// By reference (flatten type 2), `*image` becomes the stored address if it is an image of this process;
/// another address is QZ_ERROR_NOT_AN_IMAGE, and none QZ_ERROR_INITIALIZATION, with `*image` untouched.
///
/// A record whose pixels do not fit its geometry is refused before anything changes: a pixel type above 7,
/// BIN pixels other than U8, or JPEG pixels other than U8 and RGB32, are QZ_ERROR_INVALID_IMAGE_TYPE;
/// negative sides or border, missing or short pixel data, or a JPEG stream of another size,
/// QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE; an unknown compression QZ_ERROR_INVALID_COMPRESSION_TYPE; a damaged
/// JPEG stream QZ_ERROR_UNABLE_TO_READ_DATA. The payload pointers are trusted to cover their sizes.
QZ_API int32_t RpcConvertToKPImage3(Image** image, const RemoteImageRecord* record, int32_t version,
                                    const char* name);

/// `RpcConvertToKPImage3` without a name.
QZ_API int32_t rpcConvertToKPImage2(Image** image, const RemoteImageRecord* record, int32_t version);

/// Stores this machine's id (the hardware address of its first active network interface, else a hash of
/// its host name) and returns the process id, which it also stores. Either output may be null.
QZ_API uint32_t GetProcessUniqueInfo(uint64_t* machineId, uint32_t* processId);

/// Writes "remote image <16 hex digits> @ <6 hex bytes>", with " pid <8 hex digits>" unless `processId` is 0,
/// into `out`, which holds at least 63 characters. Returns the characters written.
QZ_API int32_t GetProcessUniqueName(char* out, uint64_t imageAddress, uint64_t machineId, uint32_t processId);

/// Gets (`set` 0) or sets the unique-name option. The library's own conversions do not read it.
QZ_API int32_t FlattenImageUniqifyName(uint32_t* flag, int32_t set);

// Compression settings. The remote and the flatten compressors keep their JPEG qualities apart: from 10 to
// 1000 in tenths of a JPEG quality, 750 at first. The other compressions report 1000.

/// Gets (`set` 0) or sets the remote compression, and on a set the flatten compression too. `parameters`
/// is a u32 quality, which may be null. An unknown compression is ignored. A null `type` does nothing.
QZ_API int32_t rpcImageCompression(int32_t* type, void* parameters, uint32_t set);

/// Gets or sets the remote compression and its quality. A quality outside 0 to 1000 on a set is
/// QZ_ERROR_INVALID_QUALITY, an unknown compression QZ_ERROR_INVALID_COMPRESSION_TYPE. A null `quality` on a
/// set leaves the quality alone.
QZ_API int32_t RpcImageCompression2(int32_t* type, uint32_t* quality, uint32_t set);

/// Gets or sets the flatten compression with its quality, and the flatten type; either null pointer skips
/// its part. A flatten type above 2 is QZ_ERROR_INVALID_FLATTEN_TYPE. An error of the compression part
/// skips the flatten type.
QZ_API int32_t FlattenImageCompression(int32_t* type, uint32_t* flattenType, uint32_t* quality, uint32_t set);

QZ_END_C
