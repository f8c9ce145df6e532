/// Display forms: 16-bit pixels mapped to bytes, and the 8-bit and 32-bit images that a screen shows.
///
/// The converters write into one buffer of the process, which only grows, and return it; its rows are
/// `GetDisplayBufferLineBytes` bytes apart, and its contents last until the next conversion. They return
/// null on failure. Display conversions are made by one thread at a time.
#pragma once

#include "qzocore/base.h"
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

QZ_END_C
