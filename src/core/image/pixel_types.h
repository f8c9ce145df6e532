// The one switch over pixel types.
#pragma once

#include <cstdint>
#include <type_traits>

#include "qzocore/image.h"
#include "qzocore/pixel_types.hpp"
#include "qzocore/status.h"

namespace qz {

using namespace OculonPixelTypes;

// Calls `visit` with a zero pixel of the type, and returns its result.
template <class Visit>
constexpr decltype(auto) VisitPixelType(ImageType type, Visit&& visit) {
  // All eight calls of `visit` must return the same type, since `decltype(auto)` deduces one
  // result for the whole function.
  switch (type) {
    case QZ_IMAGE_U8:
      return visit(PixelU8{});
    case QZ_IMAGE_I16:
      return visit(PixelI16{});
    case QZ_IMAGE_SGL:
      return visit(PixelFloat32{});
    case QZ_IMAGE_COMPLEX:
      return visit(PixelComplex64{});
    case QZ_IMAGE_RGB32:
      return visit(PixelRGB32{});
    case QZ_IMAGE_HSL32:
      return visit(PixelHSL32{});
    case QZ_IMAGE_RGBU64:
      return visit(PixelRGBU64{});
    case QZ_IMAGE_U16:
      return visit(PixelU16{});
  }
  // Reached by a value that is none of the cases. In a constant expression this throw is a compile
  // error instead.
  throw QZ_ERROR_INVALID_IMAGE_TYPE;
}

inline constexpr ImageType kAllImageTypes[] = {QZ_IMAGE_U8,      QZ_IMAGE_I16,   QZ_IMAGE_SGL,
                                               QZ_IMAGE_COMPLEX, QZ_IMAGE_RGB32, QZ_IMAGE_HSL32,
                                               QZ_IMAGE_RGBU64,  QZ_IMAGE_U16};

// The image type whose pixels are `Pixel`.
template <class Pixel>
inline constexpr ImageType kImageTypeOf = [] {
  // For `PixelI16` the first entry compares false and the second returns `QZ_IMAGE_I16`. A type
  // that matches no entry runs into the throw and does not compile.
  for (ImageType type : kAllImageTypes) {
    if (VisitPixelType(type, [](auto pixel) { return std::is_same_v<const decltype(pixel), const Pixel>; })) {
      return type;
    }
  }
  throw QZ_ERROR_INVALID_IMAGE_TYPE;
}();

template <class T, class... Candidates>
concept AnyOf = (std::is_same_v<std::remove_const_t<T>, Candidates> || ...);

// Takes `QZ_IMAGE_U16` as the highest value. A type added above it needs this bound, the switch
// and `kAllImageTypes` changed together.
constexpr bool IsValidImageType(ImageType type) { return type <= QZ_IMAGE_U16; }

constexpr void RequireValidImageType(ImageType type) {
  if (!IsValidImageType(type)) throw QZ_ERROR_INVALID_IMAGE_TYPE;
}

constexpr int BytesPerPixel(ImageType type) {
  return VisitPixelType(type, [](auto pixel) { return int{sizeof pixel}; });
}

}  // namespace qz
