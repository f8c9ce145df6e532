/// Pixels in bulk: access, borders, fills, copies and exchange with packed arrays.
///
/// A `value` is the address of one pixel of the image's type.
#pragma once

#include "qzocore/arrays.h"
#include "qzocore/base.h"

QZ_BEGIN_C

/// Where a mask, placed at its offset, overlaps an image.
typedef struct QzMaskPart {
  int32_t x;  ///< The overlap's corner in the image.
  int32_t y;
  int32_t maskX;  ///< The same corner in the mask.
  int32_t maskY;
  int32_t width;
  int32_t height;
} QzMaskPart;

static_assert(sizeof(QzMaskPart) == 24, "shared layout");

/// Stores the address of pixel (x, y), which may lie in the border; beyond is QZ_ERROR_INVALID_COORDINATE.
QZ_API int32_t GetImagePixel(Image* image, int32_t x, int32_t y, void** address);
QZ_API int32_t GetConstImagePixel(const Image* image, int32_t x, int32_t y, const void** address);

/// Stores 1 if `image` is U8 and holds only 0 and 1, else 0.
QZ_API int32_t IsImageBinary(const Image* image, uint32_t* binary);

/// Finds the extremes of 16-bit samples whose rows lie `stride` samples apart. Without samples the minimum is
/// the type's largest value and the maximum its smallest.
QZ_API int32_t GetMinMax16BitPixels(const void* pixels, int32_t rows, int32_t columns, int32_t stride,
                                    int32_t isSigned, int32_t* minimum, int32_t* maximum);

/// Fills the border with the image's mirror picture, edge pixels included. The image must be at least as
/// large as the border, else QZ_ERROR_IMAGE_SMALLER_THAN_BORDER.
QZ_API int32_t MirrorBorder(Image* image);

/// Fills the border with the nearest edge pixel.
QZ_API int32_t CopyBorder(Image* image);

/// Fills the border with `value`, or with zeros.
QZ_API int32_t FillBorder(Image* image, const void* value);
QZ_API int32_t ClearBorder(Image* image);

/// Fills the image with `value`, or with zeros. Complex and RGBU64 images have their border filled too.
QZ_API int32_t FillImage(Image* image, const void* value);
QZ_API int32_t ClearImage(Image* image);

/// Fills the pixels that lie under non-zero pixels of the U8 image `mask`. A null mask fills everything.
QZ_API int32_t FillMaskedImage(Image* image, const Image* mask, const void* value);

/// Stores the overlap of `mask` and `image`; all zeros if there is none.
QZ_API int32_t CalcMaskPart(const Image* image, const Image* mask, QzMaskPart* part);

/// Fills `rect`. It is not clipped: one that is reversed or leaves the border is QZ_ERROR_INVALID_COORDINATE.
QZ_API int32_t FillImageRect(Image* image, const QzRect* rect, const void* value);

/// Copies `rect` of `source` to `position` in an image of the same type, which may be `source` itself. The
/// copy is cut off at the right and bottom of both images.
QZ_API int32_t CopyImageRect(const Image* source, const QzRect* rect, Image* destination,
                             const QzPoint* position);

/// Resizes `destination`, an image of the same type, and copies the pixels inside the border.
QZ_API int32_t CopyImagePixels(const Image* source, Image* destination);

/// Copies the pixels of `rect`, ordered and clipped, into `array`. A null rectangle is the whole image.
QZ_API int32_t ConvertToArray(const Image* image, Array2D_struct* array, const QzRect* rect);

/// The same into `buffer`, which holds as many bytes as `DetermineArraySize` stores.
QZ_API int32_t ConvertToArrayPtr(const Image* image, void* buffer, const QzRect* rect);
QZ_API int32_t DetermineArraySize(const Image* image, const QzRect* rect, uint64_t* bytes);

/// Resizes `image` to the packed pixels, which are of its own type, and copies them in. Calibration and
/// overlays are marked for disposal at the next write.
QZ_API int32_t CopyFromArray(Image* image, const Array2D_struct* array);
QZ_API int32_t CopyFromArrayPtr(Image* image, const void* data, uint32_t width, uint32_t height);

QZ_END_C
