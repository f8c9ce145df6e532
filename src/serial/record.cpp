/*
 * Converts images to remote records and back, and frees what a record holds. Going out,
 * ConvertToRecord resolves the settings under their lock, settles the flatten type and has
 * FillRecord write the fields that the version has; a failure releases what was filled. Coming in,
 * ConvertFromRecord either returns the referenced image of this process, or checks the record,
 * obtains an exclusively held destination and rebuilds it before unlocking. A record of an older
 * version may be shorter than the struct, so fields newer than version 64 are touched only after
 * Has confirms them.
 */
#include "serial/record.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>

#include "core/extrainfo/chain.h"
#include "core/extrainfo/property_exchange.h"
#include "core/guard.h"
#include "core/image/attributes.h"
#include "core/image/image_locks.h"
#include "core/image/lifecycle.h"
#include "core/image/pixel_types.h"
#include "qzocore/extra_info.h"
#include "serial/compressor.h"

namespace qz {
namespace {

struct Extent {
  int32_t version;
  size_t size;
};

// Newest first: RecordExtent takes the first row that is not above the version asked for, so an
// older row placed earlier would give newer records too small a size.
constexpr Extent kExtents[] = {
    {QZ_REMOTE_RECORD_V1000, QZ_REMOTE_RECORD_V1000_SIZE},
    {QZ_REMOTE_RECORD_V104, QZ_REMOTE_RECORD_V104_SIZE},
    {QZ_REMOTE_RECORD_V96, QZ_REMOTE_RECORD_V96_SIZE},
    {QZ_REMOTE_RECORD_V92, QZ_REMOTE_RECORD_V92_SIZE},
    {QZ_REMOTE_RECORD_V88, QZ_REMOTE_RECORD_V88_SIZE},
    {QZ_REMOTE_RECORD_V68, QZ_REMOTE_RECORD_V68_SIZE},
    {QZ_REMOTE_RECORD_V64, QZ_REMOTE_RECORD_V64_SIZE},
};

// Takes exact versions alone, unlike RecordExtent, which also accepts the numbers between them.
bool IsListedVersion(int32_t version) {
  return std::ranges::any_of(kExtents, [&](const Extent& extent) { return extent.version == version; });
}

// The parts of the image property exchange that make the property blob: the second persist group always,
// the first unless the pixels travel as JPEG, and custom data.
constexpr uint8_t kBlobLoadParts[4] = {0, 1, 1, 1};

// What a request comes to once the shared settings and its own values are sorted out; registry
// tells where the compressor is looked up.
struct ResolvedSettings {
  Registry registry;
  int32_t compression;
  uint32_t flattenType;
  bool uniqueName;
};

// Reads the shared settings, so the caller must hold their lock. Except for an explicit source,
// the request's own compression, flatten type, quality and name choice are ignored.
ResolvedSettings Resolve(const RecordRequest& request) {
  const CompressionSettings& settings = Settings();
  switch (request.source) {
    case QZ_SETTINGS_REMOTE:
      return {Registry::kRemote, settings.remoteCompression, QZ_FLATTEN_PIXELS, false};
    case QZ_SETTINGS_FLATTEN:
      return {Registry::kFlatten, settings.flattenCompression, settings.flattenType, false};
    case QZ_SETTINGS_EXPLICIT:
      if (request.quality > kMaxQuality) throw QZ_ERROR_INVALID_QUALITY;
      if (request.flattenType > QZ_FLATTEN_BY_REFERENCE) throw QZ_ERROR_INVALID_FLATTEN_TYPE;
      // This lookup is what lets ConvertToRecord dereference the same compressor without testing
      // it for null.
      if (!FindCompressor(Registry::kFlatten, request.compression)) throw QZ_ERROR_INVALID_COMPRESSION_TYPE;
      return {Registry::kFlatten, request.compression, request.flattenType, request.uniqueName > 0};
  }
  // Reached when the source is none of the values above, which an enum taken from a caller can be.
  throw QZ_ERROR_SYSTEM;
}

// Gives a compressor a quality for as long as it lives, then the one that it had.
class TemporaryQuality {
 public:
  TemporaryQuality(ImageCompressor& compressor, uint32_t quality) : compressor_(compressor) {
    // The old quality has to be read before the new one is set, or the destructor would restore
    // the wrong value.
    compressor_.Parameters(&previous_, false);
    compressor_.Parameters(&quality, true);
  }
  // A copy would restore the old quality a second time, perhaps over one that was set since.
  TemporaryQuality(const TemporaryQuality&) = delete;
  TemporaryQuality& operator=(const TemporaryQuality&) = delete;
  ~TemporaryQuality() { compressor_.Parameters(&previous_, true); }

 private:
  ImageCompressor& compressor_;
  uint32_t previous_ = 0;
};

// Runs the same exchange twice: the first pass only counts the bytes, the second writes them into
// a buffer of that size. The image must not change in between.
void SavePropertyBlob(RemoteImageRecord& record, Image& image, int32_t compression) {
  // The third entry is the persist group that stays out when the pixels travel as JPEG; the rest
  // equals kBlobLoadParts.
  const uint8_t parts[4] = {0, 1, compression != QZ_COMPRESSION_TURBOJPEG ? uint8_t{1} : uint8_t{0}, 1};
  Oculon::PropertyExchangeGetSize sizing;
  ThrowIfFailed(DoImagePropertyExchangeParam(&image, parts, &sizing));
  // The record keeps the size in 32 bits, so a larger count is refused before anything is
  // allocated or cut short.
  if (sizing.count > UINT32_MAX) throw QZ_ERROR_CONTAINER_LIMIT_UINT32;
  void* blob = AllocateRPCBuffer(std::max<uint64_t>(sizing.count, 1));
  if (!blob) throw QZ_ERROR_OUT_OF_MEMORY;
  // Pointer and size are stored before the second pass, so that ReleaseRecord can free the blob if
  // saving throws.
  record.propertyBlob = blob;
  record.propertyBlobSize = static_cast<uint32_t>(sizing.count);
  Oculon::StrPropertyExchangeSave saving(static_cast<uint8_t*>(blob), sizing.count);
  ThrowIfFailed(DoImagePropertyExchangeParam(&image, parts, &saving));
}

// Expects at least version 64 and cleans up nothing itself: when a step throws, the fields set so
// far are what ConvertToRecord releases.
void FillRecord(RemoteImageRecord& record, Image& image, int32_t version, const ResolvedSettings& settings,
                uint32_t flattenType, uint32_t privateImage) {
  record.infoWord = image.infoWord;
  record.infoFactorX = image.infoFactorX;
  record.infoFactorY = image.infoFactorY;
  record.pixelType = static_cast<int32_t>(image.pixelType);
  record.width = image.width;
  record.height = image.height;
  record.offsetX = image.offsetX;
  record.offsetY = image.offsetY;
  record.border = image.border;
  record.lineWidth = image.lineWidth;
  record.compressionType = settings.compression;
  record.legacyAddress = 0;
  // A record by reference carries the geometry and the address, but no pixels and no overlay.
  if (flattenType != QZ_FLATTEN_BY_REFERENCE) {
    // An image without lines has nothing to compress, so the pixel fields stay as they came in.
    if (image.height > 0) {
      if (ImageCompressor* compressor = FindCompressor(settings.registry, settings.compression))
        compressor->Compress(record, version, image);
    }
    uint8_t* overlay = nullptr;
    ThrowIfFailed(SaveImageOverlay(&image, &overlay, &record.overlaySize));
    record.overlayData = overlay;
  }
  if (Has(version, QZ_REMOTE_RECORD_V68)) {
    // Only some pixel types have a bit depth; the others travel with 0.
    record.bitDepth = CarriesBitDepth(image.pixelType) ? image.attributes->bitDepth : 0;
  }
  if (Has(version, QZ_REMOTE_RECORD_V88)) {
    record.flattenType = flattenType;
    if (flattenType == QZ_FLATTEN_WITH_INFO) SavePropertyBlob(record, image, settings.compression);
    // The address means something only inside this process and while the image lives;
    // ReferencedImage tests it on the way back.
    if (flattenType == QZ_FLATTEN_BY_REFERENCE) record.imageAddress = &image;
    record.privateImage = privateImage;
  }
  if (Has(version, QZ_REMOTE_RECORD_V92)) record.senderByteOrder = kLittleEndian;
  if (Has(version, QZ_REMOTE_RECORD_V96)) record.overlayFormat = 1;
  // Here the address is just a number, which RemoteImageName prints into the name of the rebuilt
  // image.
  if (Has(version, QZ_REMOTE_RECORD_V104)) record.sourceImageAddress = reinterpret_cast<uintptr_t>(&image);
  if (Has(version, QZ_REMOTE_RECORD_V1000)) {
    const ProcessIdentity identity = ThisProcess();
    record.machineId = identity.machineId;
    record.processId = identity.processId;
    record.uniqueName = settings.uniqueName ? 1 : 0;
  }
}

// The image that a by-reference record names, if it is one of this process.
Image* ReferencedImage(const RemoteImageRecord& record, int32_t version) {
  auto* image = static_cast<Image*>(record.imageAddress);
  if (!image) throw QZ_ERROR_INITIALIZATION;
  bool ours = IsImage(image) != 0;
  // An address from another process could match an image here by chance, so machine and process
  // must match too. Older records do not name their sender, and IsImage decides alone.
  if (Has(version, QZ_REMOTE_RECORD_V1000)) {
    const ProcessIdentity identity = ThisProcess();
    ours = ours && record.machineId == identity.machineId && record.processId == identity.processId;
  }
  if (!ours) throw QZ_ERROR_NOT_AN_IMAGE;
  return image;
}

// Refuses a record whose pixel data does not fit its geometry, and returns the compressor of the pixels,
// or null when there are none.
const ImageCompressor* CheckRecord(const RemoteImageRecord& record, int32_t version) {
  // The sign is tested before the cast, as ImageType has to be given a value that it can hold.
  if (record.pixelType < 0 || !IsValidImageType(static_cast<ImageType>(record.pixelType)))
    throw QZ_ERROR_INVALID_IMAGE_TYPE;
  if (record.width < 0 || record.height < 0 || record.border < 0) throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
  // An empty image is valid and needs no compressor; null makes Rebuild skip the pixels.
  if (record.width == 0 || record.height == 0) return nullptr;
  if (!record.pixelData || record.pixelDataSize == 0) throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
  // Reading looks in the remote registry, whichever registry the writer took its compressor from.
  const ImageCompressor* compressor = FindCompressor(Registry::kRemote, record.compressionType);
  if (!compressor) throw QZ_ERROR_INVALID_COMPRESSION_TYPE;
  // This runs before Destination, so a record refused here has not changed any image yet.
  compressor->Check(record, version);
  return compressor;
}

// "remote image <address>", with the machine and the process when the record asks for a unique name.
void RemoteImageName(const RemoteImageRecord& record, int32_t version, std::span<char, 64> text) {
  uint64_t address = Has(version, QZ_REMOTE_RECORD_V104) ? record.sourceImageAddress : 0;
  // The older field counts as 32 bits and is sign-extended: 0x80001000 is printed as
  // FFFFFFFF80001000, and 0x1000 as 0000000000001000.
  if (address == 0)
    address = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(record.legacyAddress)));
  if (Has(version, QZ_REMOTE_RECORD_V1000) && record.uniqueName) {
    // The longest name has 13 + 16 + 3 + 17 + 13 = 62 characters, which with its terminator fills
    // the 63 bytes that the callee allows itself.
    GetProcessUniqueName(text.data(), address, record.machineId, record.processId);
  } else {
    std::snprintf(text.data(), text.size(), "remote image %016llX", static_cast<unsigned long long>(address));
  }
}

// The image to rebuild, held exclusively once by this thread.
Image& Destination(Image* image, const RemoteImageRecord& record, int32_t version, const char* name) {
  const ImageShape shape{static_cast<ImageType>(record.pixelType), record.width, record.height,
                         record.border};
  const bool uniqueName = Has(version, QZ_REMOTE_RECORD_V1000) && record.uniqueName;
  // A unique name outranks the caller's image: the record then goes to the public image of that
  // name, and the given image is left alone.
  if (image && IsImage(image) && !uniqueName) {
    std::array set{Exclusive(image)};
    LockImageSet(set);
    try {
      // The old extra info goes first, so that none of it remains beside the properties that
      // Rebuild loads.
      DeleteExtraInfo(*image);
      ChangeBorder(*image, record.border);
      ResizeAndMark(*image, record.width, record.height, shape.type);
    } catch (...) {
      // On success the image is returned still locked, for ConvertFromRecord to unlock. On failure
      // the caller never receives it, so the lock must be given back here.
      UnlockSet(set);
      throw;
    }
    return *image;
  }
  // Without a name, as when rpcConvertToKPImage2 calls, even a record marked private becomes a
  // public image.
  if (Has(version, QZ_REMOTE_RECORD_V88) && record.privateImage && name)
    return ObtainHeldNamedImage(Visibility::kPrivate, shape, name, Growth::kPlain);
  std::array<char, 64> text{};
  RemoteImageName(record, version, text);
  return ObtainHeldNamedImage(Visibility::kPublic, shape, text.data(), Growth::kPlain);
}

// Expects the image to be locked and to have the record's type and size already, which Destination
// sees to.
void Rebuild(Image& image, const RemoteImageRecord& record, int32_t version,
             const ImageCompressor* compressor) {
  if (compressor) compressor->Decompress(image, record, version);
  if (Has(version, QZ_REMOTE_RECORD_V68) && CarriesBitDepth(image.pixelType))
    ChangeBitDepth(image, record.bitDepth);
  if (Has(version, QZ_REMOTE_RECORD_V88) && record.propertyBlobSize != 0 && record.propertyBlob) {
    Oculon::StrPropertyExchangeLoad loading(static_cast<const uint8_t*>(record.propertyBlob),
                                            record.propertyBlobSize);
    ThrowIfFailed(DoImagePropertyExchangeParam(&image, kBlobLoadParts, &loading));
  }
}

}  // namespace

size_t RecordExtent(int32_t version) {
  for (const Extent& extent : kExtents) {
    if (version >= extent.version) return extent.size;
  }
  // With 0, the memset calls that use this extent clear nothing.
  return 0;
}

// Frees the buffers and clears the record, so that releasing it twice does no harm: the second
// call finds null pointers.
void ReleaseRecord(RemoteImageRecord& record, bool ownsPixels, int32_t version) noexcept {
  if (!Has(version, QZ_REMOTE_RECORD_V64)) return;
  // Uncompressed pixels may be the source image's own memory, as NoCompression::Compress leaves
  // them, so they are freed only when the caller says that the record owns them.
  if (record.pixelData && record.pixelDataSize != 0 &&
      (ownsPixels || record.compressionType != QZ_COMPRESSION_NONE))
    FreeRPCBuffer(record.pixelData);
  if (record.overlayData && record.overlaySize != 0) FreeRPCBuffer(record.overlayData);
  if (Has(version, QZ_REMOTE_RECORD_V88) && record.propertyBlob && record.propertyBlobSize != 0)
    FreeRPCBuffer(record.propertyBlob);
  // Clears no more than the version's own bytes, because the caller's record may end there.
  std::memset(&record, 0, RecordExtent(version));
}

// The record must arrive cleared, as rpcInitImage2 leaves it: skipped fields keep their old
// values, and a failure frees whatever buffers the record names.
void ConvertToRecord(RemoteImageRecord& record, const Image& source, int32_t version,
                     const RecordRequest& request) {
  // Declared before the temporary quality and so destroyed after it: the old quality is back
  // before another thread can take the lock.
  const auto lock = LockCompressionSettings();
  const ResolvedSettings settings = Resolve(request);
  std::optional<TemporaryQuality> quality;
  if (request.source == QZ_SETTINGS_EXPLICIT)
    quality.emplace(*FindCompressor(Registry::kFlatten, settings.compression), request.quality);
  uint32_t flattenType = settings.flattenType;
  // A reader can recognise a reference only by the flattenType field, so without that field, or
  // where the caller forbids references, the pixels travel instead.
  if (flattenType == QZ_FLATTEN_BY_REFERENCE &&
      (!Has(version, QZ_REMOTE_RECORD_V88) || !request.byReferenceAllowed))
    flattenType = QZ_FLATTEN_PIXELS;
  // Such a version has no known fields: the record stays untouched and the call succeeds, though
  // bad explicit settings have already been refused.
  if (!Has(version, QZ_REMOTE_RECORD_V64)) return;
  try {
    // Saving reads the image, but the exchanges and the overlay store take it as writable.
    FillRecord(record, const_cast<Image&>(source), version, settings, flattenType, request.privateImage);
  } catch (...) {
    // With false, pixels that still belong to the source image are not freed.
    ReleaseRecord(record, false, version);
    throw;
  }
}

void ConvertFromRecord(Image*& image, const RemoteImageRecord& record, int32_t version, const char* name) {
  if (!Has(version, QZ_REMOTE_RECORD_V64)) return;
  if (Has(version, QZ_REMOTE_RECORD_V88) && record.flattenType == QZ_FLATTEN_BY_REFERENCE) {
    image = ReferencedImage(record, version);
    return;
  }
  const ImageCompressor* compressor = CheckRecord(record, version);
  Image& target = Destination(image, record, version, name);
  // Set before the rebuild, so the caller has the image even if that fails, perhaps with only part
  // of its content.
  image = &target;
  // Destination has already locked the image; this set only describes that lock so that it can be
  // released.
  std::array set{Exclusive(&target)};
  try {
    Rebuild(target, record, version, compressor);
  } catch (...) {
    UnlockSet(set);
    throw;
  }
  ThrowIfFailed(UnlockSet(set));
}

}  // namespace qz

using namespace qz;

void rpcInitImage2(RemoteImageRecord* record, int32_t version) {
  // An unlisted version clears nothing, since the size of the caller's record is then unknown.
  if (record && IsListedVersion(version)) std::memset(record, 0, RecordExtent(version));
}

void rpcDisposeImageBytes2(RemoteImageRecord* record, int32_t ownsPixels, int32_t version) {
  if (record) ReleaseRecord(*record, ownsPixels != 0, version);
}

int32_t RpcConvertToRPCImage4(RemoteImageRecord* record, const Image* image, int32_t version,
                              QzSettingsSource source, int32_t compression, uint32_t flattenType,
                              uint32_t quality, int32_t uniqueName, uint32_t privateImage) {
  // The functions inside report failure by throwing a status; Guarded makes it the return value.
  return Guarded([&] {
    ConvertToRecord(Required(record), Required(image), version,
                    {source, compression, flattenType, quality, uniqueName, privateImage});
  });
}

int32_t RpcConvertToRPCImage3(RemoteImageRecord* record, const Image* image, int32_t version,
                              QzSettingsSource source, int32_t compression, uint32_t flattenType,
                              uint32_t quality, uint32_t privateImage) {
  return RpcConvertToRPCImage4(record, image, version, source, compression, flattenType, quality, 0,
                               privateImage);
}

int32_t rpcConvertToRPCImage2(RemoteImageRecord* record, const Image* image, int32_t version) {
  // The zeros are not read, because the remote source takes its compression and flatten type from
  // the settings.
  return RpcConvertToRPCImage4(record, image, version, QZ_SETTINGS_REMOTE, 0, 0, 0, 0, 0);
}

// The image pointer is both input and output: it may name an image to reuse, and it ends up naming
// the one that was filled or referenced.
int32_t RpcConvertToKPImage3(Image** image, const RemoteImageRecord* record, int32_t version,
                             const char* name) {
  return Guarded([&] { ConvertFromRecord(Required(image), Required(record), version, name); });
}

int32_t rpcConvertToKPImage2(Image** image, const RemoteImageRecord* record, int32_t version) {
  return RpcConvertToKPImage3(image, record, version, nullptr);
}
