/// Resampling an image to another size.
#pragma once

#include "qzocore/base.h"
#include "qzocore/image.h"

QZ_BEGIN_C

/// How a resampled pixel is made from its neighbours. Below 0 counts as zero order, above 3 as the spline.
typedef enum InterpolationMethod QZ_BASE_INT32 {
  QZ_INTERPOLATE_ZERO_ORDER = 0,  ///< The nearest source pixel; whole zoom factors replicate pixels.
  QZ_INTERPOLATE_BILINEAR = 1,
  QZ_INTERPOLATE_QUADRATIC = 2,  ///< Three-point Lagrange interpolation, truncated.
  QZ_INTERPOLATE_SPLINE = 3,     ///< The natural cubic spline through each row, then each column.
} InterpolationMethod;

/// Resamples `rect` of `source` (null: all of it), clipped to the source, to `width` x `height` pixels into
/// `destination`, which takes that size and the source's attributes and may be `source` itself. Otherwise
/// it must have the source's pixel type, else QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE with nothing changed.
///
/// The centres of the corner pixels stay where they are: destination pixel i lies at source coordinate
/// i x (source extent - 1) / (new extent - 1). A size equal to the rectangle's is a plain copy, for every
/// pixel type and method. A width or height below 1 gives a 0 x 0 image. A source extent of 1, 2 or 3 in a
/// direction whose size changes lowers the method for both directions to zero order, bilinear or quadratic.
///
/// Zero order and bilinear work in fixed point with 31 fractional bits; bilinear rounds halves upwards.
/// Quadratic results are clamped to the pixel type's range and truncated. The spline rounds to the nearest
/// and clamps; floats are neither rounded nor clamped. Colour pixels are resampled byte by byte, the hue of
/// HSL32 the short way round; the spline makes the fourth byte 0. RGBU64 takes zero order only, else
/// QZ_ERROR_UNSUPPORTED_INTERPOLATION_METHOD; Complex can only be copied, else QZ_ERROR_INVALID_IMAGE_TYPE.
/// An empty clipped rectangle is QZ_ERROR_IMAGE_TOO_SMALL.
///
/// A separate destination that fails after it was sized keeps the new size and the source's attributes,
/// its pixels not or partly written. An image resampled into itself is unchanged by a failure. The rows are
/// worked on by `GetNumCores` threads (the spline on the calling thread), with the same result for any
/// number. Takes no image locks.
QZ_API int32_t ResampleImpl(Image* source, Image* destination, const QzRect* rect, int32_t width,
                            int32_t height, InterpolationMethod method);

QZ_END_C
