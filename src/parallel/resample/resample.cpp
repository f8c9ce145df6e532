// Resampling an image: checks, the destination, the choice of kernel, and the loop over destination rows.
#include <algorithm>
#include <cfloat>
#include <limits>
#include <optional>

#include "core/guard.h"
#include "core/image/attributes.h"
#include "core/image/copy.h"
#include "core/image/owned_image.h"
#include "core/image/resize.h"
#include "parallel/resample/bilinear.h"
#include "parallel/resample/cubic_spline.h"
#include "parallel/resample/quadratic.h"
#include "parallel/resample/zero_order.h"
#include "parallel/row_loop.h"
#include "qzocore/resample.h"

namespace qz {
namespace {

// The rectangle clipped to the image. Its right and bottom are not raised, so it may be empty or reversed.
QzRect ClippedRect(const Image& source, const QzRect* rect) {
  // No rectangle means the whole image.
  if (!rect) return {0, 0, source.width, source.height};
  // In an image 100 wide, left -5 and right 120 become 0 and 100, while left 120 and right 150
  // become 100 and 100, which is empty. Resample rejects empty and reversed results before
  // ParamsOf uses them.
  return {std::clamp(rect->left, 0, source.width), std::clamp(rect->top, 0, source.height),
          std::min(rect->right, source.width), std::min(rect->bottom, source.height)};
}

// Small sources have too few nodes for the higher methods: one node is zero order, two bilinear, three
// quadratic. Only a direction whose size changes counts.
InterpolationMethod Lowered(InterpolationMethod method, int32_t extent) {
  // The minimum relies on the enumerators rising from zero order to spline. It only ever lowers:
  // three nodes turn spline into quadratic but leave bilinear alone. The extent is at least 1, as
  // Resample has checked.
  if (extent == 1) return QZ_INTERPOLATE_ZERO_ORDER;
  if (extent == 2) return std::min(method, QZ_INTERPOLATE_BILINEAR);
  if (extent == 3) return std::min(method, QZ_INTERPOLATE_QUADRATIC);
  return method;
}

// A kernel fills the destination rows from the first number up to, but not including, the second.
template <class T>
using RowKernel = void (*)(const ResampleParams<T>&, int, int);

// All row ranges share the one `params` by const reference, so it has to outlive the loop.
template <class T>
void RunRows(const SchedulerScope& scope, RowKernel<T> kernel, const ResampleParams<T>& params) {
  ThrowIfFailed(scope.ForRows<int>(0, params.destination.height(),
                                   [&](int begin, int end) { kernel(params, begin, end); }));
}

// The pixels of both images as `T`, and the range of quadratic results.
template <class T>
ResampleParams<T> ParamsOf(const Image& source, const QzRect& rect, Image& destination, double minimum,
                           double maximum) {
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // The source view starts at the rectangle's corner but keeps the full image's line width, so
  // that stepping down a row lands on the same column. The change flags compare with the
  // rectangle, not the image: 40 columns cut from a 100-wide image into a 40-wide destination
  // leave `horizontal` false.
  return {.source = PixelView<const T>(static_cast<const T*>(PixelAddress(source, rect.left, rect.top)),
                                       width, height, source.lineWidth),
          .destination = PixelView<T>(static_cast<T*>(PixelAddress(destination, 0, 0)), destination.width,
                                      destination.height, destination.lineWidth),
          .vertical = destination.height != height,
          .horizontal = destination.width != width,
          .hue = source.pixelType == QZ_IMAGE_HSL32,
          .minimum = minimum,
          .maximum = maximum};
}

template <class T>
void RunMethod(const SchedulerScope& scope, InterpolationMethod method, const ResampleParams<T>& params) {
  switch (method) {
    case QZ_INTERPOLATE_ZERO_ORDER:
      return RunRows<T>(scope, ZeroOrderRows<T>, params);
    case QZ_INTERPOLATE_BILINEAR:
      return RunRows<T>(scope, BilinearRows<T>, params);
    case QZ_INTERPOLATE_QUADRATIC:
      return RunRows<T>(scope, QuadraticRows<T>, params);
    default:
      // RunKernel sends colour splines to ResampleColorSpline before it gets here; the constexpr
      // test also keeps ResampleCubicSpline from being instantiated for PixelRGB32.
      if constexpr (std::is_same_v<T, PixelRGB32>) {
        throw QZ_ERROR_INVALID_IMAGE_TYPE;  // colour images take the plane route
      } else {
        return ResampleCubicSpline(scope, params.source, params.destination, params.vertical,
                                   params.horizontal);
      }
  }
}

template <class T>
void RunGrey(const SchedulerScope& scope, InterpolationMethod method, const Image& source, const QzRect& rect,
             Image& destination) {
  // For float, numeric_limits::min() is the smallest positive normal number, not the most negative
  // one, hence -FLT_MAX. The integer types give their true ends, such as -32768 and 32767.
  const double minimum = std::is_same_v<T, float> ? -double{FLT_MAX} : std::numeric_limits<T>::min();
  const double maximum = std::is_same_v<T, float> ? double{FLT_MAX} : std::numeric_limits<T>::max();
  RunMethod(scope, method, ParamsOf<T>(source, rect, destination, minimum, maximum));
}

// Fills `destination`, which already has the new size, with the resampled pixels.
void RunKernel(InterpolationMethod method, const Image& source, const QzRect& rect, Image& destination) {
  const SchedulerScope scope;
  switch (source.pixelType) {
    case QZ_IMAGE_U8:
      return RunGrey<uint8_t>(scope, method, source, rect, destination);
    case QZ_IMAGE_I16:
      return RunGrey<int16_t>(scope, method, source, rect, destination);
    case QZ_IMAGE_U16:
      return RunGrey<uint16_t>(scope, method, source, rect, destination);
    case QZ_IMAGE_SGL:
      // Zero order moves the words, so that every float comes through bit for bit.
      if (method == QZ_INTERPOLATE_ZERO_ORDER) {
        // The bounds are zero because they only concern quadratic results.
        return RunRows<uint32_t>(scope, ZeroOrderRows<uint32_t>,
                                 ParamsOf<uint32_t>(source, rect, destination, 0, 0));
      }
      return RunGrey<float>(scope, method, source, rect, destination);
    case QZ_IMAGE_RGB32:
    case QZ_IMAGE_HSL32: {
      // The range applies to byte-sized components. HSL32 shares the RGB32 pixel type, and
      // ParamsOf sets `hue` to tell the kernels apart from plain RGB.
      const auto params = ParamsOf<PixelRGB32>(source, rect, destination, 0, 255);
      if (method == QZ_INTERPOLATE_SPLINE) {
        return ResampleColorSpline(scope, source, destination, rect, params.vertical, params.horizontal);
      }
      return RunMethod(scope, method, params);
    }
    case QZ_IMAGE_RGBU64:
      // The method tested is the lowered one: a one-pixel-wide rectangle being widened passes even
      // if a spline was requested. Copies at unchanged size don't come this way at all.
      if (method != QZ_INTERPOLATE_ZERO_ORDER) throw QZ_ERROR_UNSUPPORTED_INTERPOLATION_METHOD;
      return RunRows<PixelRGBU64>(scope, ZeroOrderRows<PixelRGBU64>,
                                  ParamsOf<PixelRGBU64>(source, rect, destination, 0, 0));
    default:
      throw QZ_ERROR_INVALID_IMAGE_TYPE;
  }
}

// Settles the rectangle and size, picks the image to write to, then copies or interpolates, and
// sets the attributes last.
void Resample(Image& source, Image& destination, const QzRect* requested, int32_t width, int32_t height,
              InterpolationMethod method) {
  // Values outside the known methods are accepted and moved to the nearer end, zero order or
  // spline.
  method = std::clamp(method, QZ_INTERPOLATE_ZERO_ORDER, QZ_INTERPOLATE_SPLINE);
  const QzRect rect = ClippedRect(source, requested);
  // Taken in 64 bits, since `right` and `bottom` have no lower limit and a very negative one would
  // overflow a 32-bit difference.
  const int64_t rectWidth = int64_t{rect.right} - rect.left;
  const int64_t rectHeight = int64_t{rect.bottom} - rect.top;
  if (rectWidth < 1 || rectHeight < 1) throw QZ_ERROR_IMAGE_TOO_SMALL;
  const bool sameWidth = width == rectWidth;
  const bool sameHeight = height == rectHeight;
  // If either size is below 1 the result is 0 by 0, so 50 by 0 also loses its width. The flags
  // above can't both be true then, because the rectangle has at least one pixel each way, and
  // neither the copy nor the kernel runs.
  if (width < 1 || height < 1) width = height = 0;

  // An image resampled into itself is worked on in a new image, which takes its place only on success.
  std::optional<OwnedImage> scratch;
  Image* target = &destination;
  if (&destination == &source) {
    target = &scratch.emplace(ImageShape{source.pixelType, width, height, source.border}, ImageOptions{});
  } else {
    // Kernels read and write through one pixel type, so the two images must agree on it.
    if (destination.pixelType != source.pixelType) throw QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE;
    Resize(destination, width, height);
    if (!(sameWidth && sameHeight)) CopyImageAttributes(source, destination);
  }

  if (sameWidth && sameHeight) {
    // At unchanged size the pixels are copied without interpolation, and `method` has no effect.
    CopyRect(source, rect, *target, {0, 0});
  } else if (width > 0) {
    // Each changing direction can lower the method, and the result serves both. A spline from 3
    // rows by 2 columns becomes quadratic, then bilinear; if the width stays the same, it remains
    // quadratic. The casts lose nothing, as the clipped extents fit the image's own sizes.
    if (!sameHeight) method = Lowered(method, static_cast<int32_t>(rectHeight));
    if (!sameWidth) method = Lowered(method, static_cast<int32_t>(rectWidth));
    RunKernel(method, source, rect, *target);
  }
  CopyImageAttributes(source, *target);
  // `destination` is also the source here, so its old contents are needed until this point; they
  // leave with `scratch`.
  if (scratch) SwapContents(destination, *scratch);
}

}  // namespace
}  // namespace qz

using namespace qz;

// `rect` may be null, unlike the images, which go through Required. That happens inside the
// lambda, so that Guarded covers it as well.
int32_t ResampleImpl(Image* source, Image* destination, const QzRect* rect, int32_t width, int32_t height,
                     InterpolationMethod method) {
  return Guarded([&] { Resample(Required(source), Required(destination), rect, width, height, method); });
}
