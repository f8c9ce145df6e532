/// Demosaicing: colour images from the single-channel images of sensors with a 2 x 2 Bayer filter.
///
/// The pattern says what row 0 holds; every later row flips both properties:
///   0: G B G B ... over R G R G ...     1: G R G R ... over B G B G ...
///   2: B G B G ... over G R G R ...     3: R G R G ... over G B G B ...
/// The algorithm is 0 (bilinear) or 1 (a variable number of gradients over each pixel's 5 x 5
/// neighbourhood; bilinear on images with a side below 8). Gains of 0 to 3.999 scale the channels, as
/// trunc(gain x 1024 + 0.5) / 1024; they are checked red first. Output pixels are blue, green, red and a
/// fourth byte or channel 0.
///
/// The pixels follow the instruction sets that the settings allow (<qzocore/settings.h>): with SSE2 or
/// SSE4.1 the interior of each row rounds its means where the plain rules truncate, and with SSE2 alone a
/// 16-bit channel loses its lowest bit. They do not depend on the number of cores. Samples are not masked
/// to the bit depth, and I16 samples are read as unsigned.
#pragma once

#include "qzocore/base.h"

QZ_BEGIN_C

/// Demosaics a U8, I16 or U16 `source` into an RGB32 or RGBU64 `destination`, which is resized to the
/// source's size and takes its bit depth. The bit depth (0 counts as 8 for U8, 16 otherwise) places the
/// samples on the 16-bit scale; RGBU64 channels keep the source's range. Locks the source shared and the
/// destination exclusively. Another type is QZ_ERROR_INVALID_IMAGE_TYPE; a side below 2 is
/// QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE after the resize.
QZ_API int32_t CommonBayerDecode(Image* destination, const Image* source, uint32_t pattern,
                                 uint32_t algorithm, double blueGain, double greenGain, double redGain);

/// Demosaics `height` rows of `width` samples, `sourceLineWidth` samples apart, into as many rows of
/// pixels `destinationLineWidth` pixels apart, of type 4 (RGB32) or 6 (RGBU64). Samples are bytes for a
/// bit depth of 0 to 8 (RGB32 only, else QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE), 16-bit words for 9 to 16.
/// With `keepSourceRange` RGBU64 channels stay in the bit depth's range, else they fill 16 bits. Writes
/// only the `width` first pixels of each row. Checks, in order: a side below 2, or a line width below 2
/// or below the width, QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE; null buffers; the pattern
/// (QZ_ERROR_UNSUPPORTED_BAYER_PATTERN); a bit depth above 16 (QZ_ERROR_UNSUPPORTED_BIT_DEPTH); the
/// algorithm (QZ_ERROR_UNSUPPORTED_BAYER_ALGORITHM); the type (QZ_ERROR_INVALID_IMAGE_TYPE); the red,
/// green and blue gains (QZ_ERROR_RED_GAIN_OUT_OF_RANGE and so on, NaN included). Takes no locks.
QZ_API int32_t Gen_BayerColorDecode2(void* destination, const void* source, uint32_t height, uint32_t width,
                                     uint32_t destinationLineWidth, uint32_t sourceLineWidth,
                                     uint32_t pattern, uint32_t bitDepth, uint32_t algorithm,
                                     uint8_t keepSourceRange, uint32_t destinationType, double blueGain,
                                     double greenGain, double redGain);

/// Fills three tables for `Gen_BayerColorDecode`: 256 entries each for a bit depth of 0 to 8, 65536 for 9
/// to 16. Entry n is min(255, (n x trunc(gain x 1024 + 0.5)) >> (10 + depth - 8)) placed in its byte of a
/// pixel: red << 16, green << 8, blue (a depth of 0 counts as 8). The gains are checked before the tables,
/// red first; a depth above 16 is QZ_ERROR_UNSUPPORTED_BIT_DEPTH.
QZ_API int32_t Gen_CalculateBayerColorLUT(double redGain, double greenGain, double blueGain,
                                          uint32_t* redTable, uint32_t* greenTable, uint32_t* blueTable,
                                          uint32_t bitDepth);

/// Demosaics bilinearly, with truncated means, on the calling thread: every interpolated value indexes
/// the table of its channel, and a pixel is the OR of the three entries. Samples are bytes for a bit depth
/// of 0 to 8, else 16-bit words; the tables must have the entry count that the depth selects. Line widths
/// count elements. A side below 2, or a line width below the width, is QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE.
QZ_API int32_t Gen_BayerColorDecode(uint32_t* destination, const void* source, uint32_t height,
                                    uint32_t width, uint32_t destinationLineWidth, uint32_t sourceLineWidth,
                                    const uint32_t* redTable, const uint32_t* greenTable,
                                    const uint32_t* blueTable, uint32_t pattern, uint32_t bitDepth);

QZ_END_C
