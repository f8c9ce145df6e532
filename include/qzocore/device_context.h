/// Device contexts over a caller's pixels, and the metafiles that can be drawn into them.
///
/// A device context draws into a buffer of 32-bit pixels that the caller owns and shows with any toolkit:
/// blue, green, red and a fourth byte in memory order, top row first. Every pixel that drawing paints gets
/// a fourth byte of 0; no other pixel changes. The library links no window system.
#pragma once

#include "qzocore/base.h"

QZ_BEGIN_C

typedef struct QzDC QzDC;
typedef struct QzMetafile QzMetafile;

/// A window as the plotting calls take it: they ask for its device context, draw, and give it back.
typedef struct QzWindow {
  QzDC* (*getContext)(void* user);
  void (*releaseContext)(void* user, QzDC* context);
  void* user;
} QzWindow;

/// The header of a device-independent bitmap, as the bitmap file format lays it out.
typedef struct QzBitmapInfoHeader {
  uint32_t size;  ///< 40
  int32_t width;
  int32_t height;  ///< negative: the rows are stored top row first
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t sizeImage;
  int32_t xPixelsPerMetre;
  int32_t yPixelsPerMetre;
  uint32_t coloursUsed;
  uint32_t coloursImportant;
} QzBitmapInfoHeader;

typedef struct QzRgbQuad {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t reserved;
} QzRgbQuad;

/// A header with room for the colour table of an 8-bit bitmap.
typedef struct QzBitmapInfo {
  QzBitmapInfoHeader header;
  QzRgbQuad colours[256];
} QzBitmapInfo;

static_assert(sizeof(QzBitmapInfoHeader) == 40 && sizeof(QzBitmapInfo) == 1064, "bitmap headers as stored");

/// Makes a device context over `width` x `height` pixels at `pixels`, whose rows lie `lineBytes` apart.
/// Drawing is in pixels, the origin at the top left, until `QzSetDCMapping` says otherwise. The context
/// does not own the pixels, which must outlive it; free it with `QzDeleteDC`.
/// A width or height below 1, or rows shorter than 4 x `width` bytes, give QZ_ERROR_INVALID_PARAMETER.
QZ_API int32_t QzCreateDC(void* pixels, int32_t width, int32_t height, int32_t lineBytes, QzDC** context);

/// Frees a context made by `QzCreateDC`; null does nothing. The pixels stay as they are.
QZ_API void QzDeleteDC(QzDC* context);

/// Maps logical coordinates to pixels: pixel = round((logical - window origin) x viewport extent / window
/// extent) + viewport origin, for x and y apart. Pens scale with the x factor. A zero extent gives
/// QZ_ERROR_INVALID_PARAMETER and leaves the mapping as it was.
QZ_API int32_t QzSetDCMapping(QzDC* context, QzPoint windowOrigin, QzPoint windowExtent,
                              QzPoint viewportOrigin, QzPoint viewportExtent);

/// Limits drawing to `clip`, in pixels; null draws on the whole buffer again. A rectangle whose right lies
/// left of its left, or whose bottom lies above its top, gives QZ_ERROR_INVALID_PARAMETER.
QZ_API int32_t QzSetDCClip(QzDC* context, const QzRect* clip);

/// Makes a metafile of `size` bytes: an enhanced metafile, kept byte for byte whatever records it holds,
/// or a Windows metafile with or without its placeable header, converted into an enhanced one. Free it
/// with `QzDeleteMetafile`. Bytes of neither kind give QZ_ERROR_INVALID_METAFILE_HANDLE. A Windows metafile
/// with a record that this library cannot draw gives QZ_ERROR_UNSUPPORTED_FUNCTION, so that nothing is
/// dropped unseen. The bytes are copied.
QZ_API int32_t QzCreateMetafile(const void* bytes, size_t size, QzMetafile** metafile);

/// Frees a metafile made by `QzCreateMetafile`; null, or a pointer that is no live metafile, does nothing.
QZ_API void QzDeleteMetafile(QzMetafile* metafile);

QZ_END_C
