/// Flattened images: an image as one self-contained little-endian byte string, for the host's stored values
/// and for other processes.
///
/// The current form, 0x100000, has a 172-byte header followed by the name, the pixel data, the overlay bytes
/// and the property blob. The older forms 0x90002, 0x90001, 0x90000, 0x80000 and 0x70100 are still written on
/// request, and read with 0x70000 as well; their payload puts the name after the pixels and overlays. What
/// travels, and how the pixels are compressed, is that of the remote record (<qzocore/remote.h>).
#pragma once

#include <stdbool.h>

#include "qzocore/arrays.h"
#include "qzocore/base.h"
#include "qzocore/remote.h"

QZ_BEGIN_C

/// The forms. QZ_FLATTEN_NEWEST, as a version argument, selects the current one.
enum {
  QZ_FLATTEN_FORM_CURRENT = 0x100000,
  QZ_FLATTEN_FORM_90002 = 0x90002,
  QZ_FLATTEN_FORM_90001 = 0x90001,
  QZ_FLATTEN_FORM_90000 = 0x90000,
  QZ_FLATTEN_FORM_80000 = 0x80000,
  QZ_FLATTEN_FORM_70100 = 0x70100,
  QZ_FLATTEN_FORM_70000 = 0x70000,  ///< Read, never written.
};
#define QZ_FLATTEN_NEWEST UINT32_MAX

/// Converts `image` into a handle for `FlattenRPCDataToStream`, and stores the bytes that the form takes
/// (by reference, fewer are written). The handle is the caller's, to be freed with `DisposeRPCData`; with
/// compression 0 it points into the image, which must stay unchanged until the bytes are written. The
/// arguments after `source` are those of `RpcConvertToRPCImage4`. A form not listed is
/// QZ_ERROR_INITIALIZATION. Form 0x70100 cannot carry an image by reference: flatten type 2 counts as 0.
QZ_API int32_t FlattenImageToRPCData(const Image* image, QzSettingsSource source, int32_t compression,
                                     uint32_t flattenType, uint32_t quality, int32_t uniqueName,
                                     uint32_t privateImage, uint32_t version, void** handle, uint64_t* size);

/// Writes the flattened form into `buffer`; fewer than the stored size of bytes is QZ_ERROR_BUFFER_TOO_SMALL.
/// Line padding is written as zeros. `written` may be null.
QZ_API int32_t FlattenRPCDataToStream(void* handle, uint8_t* buffer, uint64_t capacity, uint64_t* written);

/// Frees the handle and what it owns. Null is ignored.
QZ_API void DisposeRPCData(void* handle);

/// Appends the flattened form to the byte array, which keeps the bytes that it held. If the array cannot
/// hold them all (its count is 32 bits), it is QZ_ERROR_CONTAINER_LIMIT_UINT32, and the array is unchanged.
QZ_API int32_t FlattenImageToArray1D_v3(const Image* image, Array1D_struct* array, QzSettingsSource source,
                                        int32_t compression, uint32_t flattenType, uint32_t quality,
                                        int32_t uniqueName, uint32_t privateImage, uint32_t version);

/// `FlattenImageToArray1D_v3` with `uniqueName` 0.
QZ_API int32_t FlattenImageToArray1D2(const Image* image, Array1D_struct* array, QzSettingsSource source,
                                      int32_t compression, uint32_t flattenType, uint32_t quality,
                                      uint32_t privateImage, uint32_t version);

/// Appends form 0x70100 with the flatten settings.
QZ_API int32_t FlattenImageToArray1D(const Image* image, Array1D_struct* array);

/// Rebuilds an image from the flattened bytes in `array`, as `RpcConvertToKPImage3` does with the stored
/// name. Nothing of the destination changes before the header has been read whole. A null or empty array,
/// or an older form that is damaged or not exactly as long as it says, is QZ_ERROR_INITIALIZATION; a
/// current form that is short or inconsistent QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE, one of a newer header
/// version QZ_ERROR_DATA_TOO_NEW, one with a field out of range QZ_ERROR_MEMORY. A stored address and host
/// cookie count only in the process that wrote them. The current form may be followed by other bytes.
QZ_API int32_t UnflattenImageFromArray1D(Image** image, const Array1D_struct* array);

// The flatten table, which keeps an image flattened between the host's question for its size and its fetch.

/// Forgets the flattened bytes kept for `image`. Returns 0.
QZ_API int32_t RemoveImageFromFlattenTable(const Image* image);

/// An object of another module that may take the flattening of an image over: the first member points to its
/// two operations, as a C++ class with just these virtual functions lays itself out.
typedef struct QzImageControl QzImageControl;
typedef struct QzImageControlOperations {
  bool (*IsActive)(QzImageControl* self);             ///< Whether it takes over now.
  Image* (*GetImageToFlatten)(QzImageControl* self);  ///< The image to flatten instead.
} QzImageControlOperations;
struct QzImageControl {
  const QzImageControlOperations* operations;
};

/// Sets the control object of the two keys, which stays the caller's. Lack of memory changes nothing.
QZ_API void ReplaceImageControlEntry(int32_t key1, int32_t key2, QzImageControl* control);

/// Forgets every control object.
QZ_API void ClearImageControlTable(void);

QZ_END_C
