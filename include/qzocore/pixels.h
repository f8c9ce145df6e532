/// Pixels as the C interface names them, with the layouts of <qzocore/pixel_types.hpp>.
#pragma once

#include "qzocore/base.h"

#ifdef __cplusplus
#include "qzocore/pixel_types.hpp"
// Aliases, not copies: in C++ both names are one type, so pointers need no cast between them.
typedef OculonPixelTypes::PixelComplex64 QzPixelComplex64;
typedef OculonPixelTypes::PixelRGB32 QzPixelRGB32;
typedef OculonPixelTypes::PixelHSL32 QzPixelHSL32;
typedef OculonPixelTypes::PixelRGBU64 QzPixelRGBU64;
#else
// C cannot read the namespaced structs, so these repeat them; change both sides together, in the
// same member order.
typedef struct QzPixelComplex64 {
  float real, imaginary;
} QzPixelComplex64;
typedef struct QzPixelRGB32 {
  uint8_t blue, green, red, alpha;
} QzPixelRGB32;
typedef struct QzPixelHSL32 {
  uint8_t luminance, saturation, hue, spare;
} QzPixelHSL32;
typedef struct QzPixelRGBU64 {
  uint16_t blue, green, red, alpha;
} QzPixelRGBU64;
#endif

// Checks sizes only: exchanging red and blue would still pass.
static_assert(sizeof(QzPixelComplex64) == 8 && sizeof(QzPixelRGB32) == 4 && sizeof(QzPixelHSL32) == 4 &&
                  sizeof(QzPixelRGBU64) == 8,
              "shared layout");
