// The extra-information blobs: the saved form of an image's objects in files and image records.
//
//   u32 version 0x61010
//   per object: u32 payload version, u32 4, u32 payload size, class id (u32, u16, u16, 8 bytes), payload
//   end record: 0xFFFFFFFF, 4, 0xFFFFFFFF, all-zero class id
//
// Objects whose persist group is VARIANT_TRUE go into the second blob, all others into the first.
#pragma once

#include "core/byte_reader.h"
#include "core/memory.h"
#include "qzocore/com.hpp"
#include "qzocore/image.h"

namespace qz {

enum class PersistGroup { kFirst, kSecond };

// The object sizes of one group in chain order (zeros included), and the blob size: 0 if all are 0.
struct BlobPlan {
  Vector<uint32_t> sizes;
  uint32_t size = 0;
};

// More than 2,147,483,647 bytes is QZ_ERROR_CONTAINER_LIMIT_INT32.
BlobPlan SizeExtraInfoBlob(Image& image, PersistGroup group, uint32_t mode);

// Writes the planned blob into `out`, which has room for it, and returns the end. An object that writes
// other than the bytes that it announced is QZ_ERROR_SYSTEM.
uint8_t* WriteExtraInfoBlob(Image& image, PersistGroup group, const BlobPlan& plan, uint8_t* out);

// One blob, or an empty block for an image without such objects.
Block<uint8_t> SaveExtraInfoBlob(Image& image, PersistGroup group, uint32_t* size);

// Reads one blob into the image's objects and returns the end of its end record. Damage is
// QZ_ERROR_CANNOT_READ_OCULON_INFO; the object that was being read stays marked for disposal.
const uint8_t* LoadExtraInfoBlob(Image& image, ByteSpan blob);

// Loaded by the blob reader through a reader that stops at the record's end, where an object offers it.
struct IBoundedExtraInfoLoad : IUnknown {
  virtual HRESULT LoadBounded(Image* image, const uint8_t* data, uint64_t size, uint32_t version,
                              const uint8_t** end) = 0;

 protected:
  ~IBoundedExtraInfoLoad() = default;
};

inline constexpr GUID IID_IBoundedExtraInfoLoad = {
    0x2E7B9C14, 0xD05A, 0x4F61, {0x9B, 0x3E, 0x71, 0x0C, 0xA8, 0x5D, 0x24, 0xF9}};

// Both blobs, as blocks for `DisposeMemory`; null with size 0 where there is nothing to save. Throws.
void SaveExtraInfoBlobs(Image& image, uint8_t** first, uint32_t* firstSize, uint8_t** second,
                        uint32_t* secondSize);

// Loads the first blob, then the second, skipping either if its size is 0, and returns the status.
int32_t LoadExtraInfoBlobs(Image& image, const uint8_t* first, uint32_t firstSize, const uint8_t* second,
                           uint32_t secondSize) noexcept;

}  // namespace qz
