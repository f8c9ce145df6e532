/// Display forms: 16-bit pixels mapped to bytes, and the 8-bit and 32-bit images that a screen shows.
///
/// The converters write into one buffer of the process, which only grows, and return it; its rows are
/// `GetDisplayBufferLineBytes` bytes apart, and its contents last until the next conversion. They return
/// null on failure. Display conversions are made by one thread at a time.
#pragma once

#include "qzocore/base.h"
#include "qzocore/device_context.h"
#include "qzocore/pixels.h"

QZ_BEGIN_C

/// The methods of a DisplayMapping.
typedef enum DisplayMethod QZ_BASE_INT32 {
  QZ_DISPLAY_FULL_DYNAMIC = 12,       ///< The block's own minimum to maximum.
  QZ_DISPLAY_SHIFT = 13,              ///< A right shift by `shift`, capped at 255.
  QZ_DISPLAY_RANGE = 14,              ///< `minimum` to `maximum`.
  QZ_DISPLAY_PERCENTILES = 15,        ///< The 5th to the 95th percentile.
  QZ_DISPLAY_GIVEN_PERCENTILES = 16,  ///< The percentiles `minimum` to `maximum`.
} DisplayMethod;

/// Sample positions kept between calls for blocks of one size. The caller starts it all zero and frees
/// `positions` with `DisposeMemory` when it drops the cache.
typedef struct DisplaySampleCache {
  int32_t* positions;
  uint32_t rows;
  uint32_t columns;
} DisplaySampleCache;

/// How 16-bit values become bytes. `fieldCount` says how many of the fields the caller filled, itself
/// included; the percentile methods need all six. The host's codes 0 to 4 stand for 12 to 16.
typedef struct DisplayMapping {
  int32_t fieldCount;
  int32_t method;
  int32_t minimum;  ///< A value, or a percentage.
  int32_t maximum;
  int32_t shift;
  DisplaySampleCache* cache;
} DisplayMapping;

static_assert(sizeof(DisplaySampleCache) == 16 && sizeof(DisplayMapping) == 32, "shared layout");

/// Maps a block of 16-bit values, signed or not, to bytes; a null mapping is full dynamic. An unknown method
/// writes nothing. Percentiles are estimated from 8 % of the pixels; without a cache they are
/// QZ_ERROR_SYSTEM, and with fewer than six fields QZ_ERROR_INTERNAL.
QZ_API int32_t Map16To8(const uint16_t* source, uint8_t* destination, int32_t columns, int32_t rows,
                        int32_t sourceLineWidth, int32_t destinationLineBytes, int32_t isSigned,
                        const DisplayMapping* mapping);

/// min(v >> shift, 255), negative values giving 0; a shift of 16 or more gives 0, a negative one counts as 0.
QZ_API void Shift16To8_PlatformIndependent(uint8_t* destination, int32_t destinationLineBytes,
                                           const uint16_t* source, int32_t sourceLineWidth, int32_t rows,
                                           int32_t columns, int32_t shift, int32_t isSigned);

/// The display image of 16-bit pixels. A bit depth (8 to 16) shifts by depth - 8 unless the host's codes
/// 10 or 11 ask otherwise: 10 without a bit depth is full dynamic, 11 shifts by 7 (signed) or 8.
QZ_API uint8_t* Create8BitImageFrom16Bit(const uint16_t* source, int32_t width, int32_t height,
                                         int32_t sourceLineWidth, uint8_t isSigned, DisplayMapping* mapping,
                                         uint32_t bitDepth);

/// Floats from their minimum to their maximum, NaN ignored; a NaN result gives 0.
QZ_API uint8_t* Create8BitImageFrom32BitFloating(const float* source, int32_t width, int32_t height,
                                                 int32_t sourceLineWidth);

/// As `ConvertComplexToRGBDisplay`, in bytes; NaN gives 0.
QZ_API uint8_t* Create8BitImageFrom32BitComplex(const QzPixelComplex64* source, int32_t width, int32_t height,
                                                int32_t sourceLineWidth);

/// 32-bit colour (blue, green, red, 0) of HSL32 pixels.
QZ_API void* CreateRGBFromHSLImage(const QzPixelHSL32* source, int32_t width, int32_t height,
                                   int32_t sourceLineWidth);

/// 32-bit colour (blue, green, red, 0) of RGBU64 pixels: 255 where a channel has a bit at or above the bit
/// depth (0 counts as 16), else the channel >> (depth - 8), not rounded.
QZ_API void* CreateRGBFromRGBU64Image(const QzPixelRGBU64* source, int32_t width, int32_t height,
                                      int32_t sourceLineWidth, uint32_t bitDepth);

/// The bytes from one row of the display buffer to the next.
QZ_API uint32_t GetDisplayBufferLineBytes(void);

/// Draws the source rectangle of `image`, pixel (`sourceX`, `sourceY`) at its top left, into the
/// destination rectangle of `context`, in its logical coordinates, taking the nearest source pixel for each
/// destination pixel; a negative size mirrors. Every pixel type is shown: U8 through the colour table of
/// `info` (a grey ramp when `info` is null), I16 and U16 through `mapping` (or null for the full range),
/// SGL from its minimum to its maximum, Complex as its centred spectrum, the colour types as 8-bit colour.
/// Destination pixels whose source pixel lies outside the image stay as they are. With `lock` non-zero the
/// image must be a registered one and is read under a shared lock. A non-null `info` receives the width,
/// height and bit count of the bitmap drawn. With a `background` rectangle, that rectangle is then painted
/// with the background pattern around the destination, as `DrawImageBackground` does. Failures draw
/// nothing. Each call converts into storage of its own, so threads may draw into different contexts at
/// once. `bottomUp` has no effect.
QZ_API void DrawImageToDC(QzDC* context, int32_t x, int32_t y, int32_t width, int32_t height,
                          const Image* image, int32_t sourceX, int32_t sourceY, int32_t sourceWidth,
                          int32_t sourceHeight, int32_t lock, int32_t bottomUp, QzBitmapInfo* info,
                          QzRect* background, DisplayMapping* mapping);

/// Paints `area` with the background pattern (rows of white dots on the button face, 0xF0F0F0), leaving
/// out `imageRect` when it is given. `area` is turned into pixels, the context's mapping is reset to plain
/// pixels with origins at (0, 0), and the clip stays as it was. `color` has no effect. Returns 1, or 0 for
/// a null context or area.
QZ_API int32_t DrawImageBackground(QzDC* context, QzRect* area, const QzRect* imageRect, uint32_t color);

/// As `DrawImageBackground`, with the brush chosen by `brushStyle`: 0 solid in `color`, 1 none, 2 hatched
/// (`hatchStyle` 0 to 5) in `color` on `backgroundColor`, and 3, 5, 6, 7 and 8 the background pattern.
/// Style 4 or above 8, or a hatch style outside 0 to 5, draws nothing and returns 0.
QZ_API int32_t DrawImageBackground2(QzDC* context, QzRect* area, const QzRect* imageRect, uint32_t color,
                                    uint32_t backgroundColor, uint32_t brushStyle, int32_t hatchStyle);

QZ_END_C
