/// Pixels from one image into another: conversion between pixel types, lookup tables, pastes and extracts.
///
/// Grey from colour is (blue + green + red) / 3, the remainder dropped. Floats are clamped to the
/// destination's range, then truncated; NaN gives 0. Grey values are not scaled between 8 and 16 bits. A
/// 16-bit value reaches 8 bits through the source's bit depth (0 counts as 16), rounded: (v + half a step)
/// >> (depth - 8), capped at 255. An I16 source without a bit depth is clamped to 0..255 instead.
#pragma once

#include "qzocore/arrays.h"
#include "qzocore/base.h"

QZ_BEGIN_C

/// Converts `source` into the pixel type of `destination`, which takes the source's attributes, border and
/// size. Border pixels are not written. Images of one type are duplicated; Complex into RGB32 is
/// `ConvertComplexToRGBDisplay`. A later failure may leave the destination with its new attributes and size.
QZ_API int32_t Convert(const Image* source, Image* destination);

/// Shows a Complex spectrum as a grey RGB32 image: each pixel is min(255, |z| x 128 / (width x height)),
/// truncated (NaN gives 255), and the quadrants are exchanged so that pixel (0, 0) moves to
/// (width / 2, height / 2); an odd last row or column stays. Other types are
/// QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE.
QZ_API int32_t ConvertComplexToRGBDisplay(const Image* source, Image* destination);

/// Converts a U8, I16 or U16 `source` by looking each value up in `table`, an array of 32-bit entries, into
/// the type of `destination`: U8, I16 or U16 (the entry as a float, clamped and truncated), SGL (the float)
/// or RGB32 (the entry as 0x00RRGGBB). I16 values index the table as unsigned, so -1 uses entry 65535. A
/// table shorter than the source's range is completed with identity entries (grey g = i, or i >> 8 for
/// 16-bit sources, for RGB32). The RGB32 alpha byte is kept where the destination's size stayed, else 0.
/// Another source type is QZ_ERROR_INVALID_IMAGE_TYPE with nothing changed; another pair is
/// QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE after the destination was resized and given the source's attributes.
QZ_API int32_t ConvertByLookup(const Image* source, Image* destination, const Array1D_struct* table);

/// Pastes `source` onto `destination` with the source's pixel (0, 0) at `offset`, clipped to the target,
/// and only where the U8 `mask` is non-zero if one is given. The mask's own offset places it over the
/// source, and it must overlap the source, else QZ_ERROR_MASK_OUTSIDE_IMAGE. The target is `destination`
/// when `result` is null or the destination; otherwise `result` becomes a copy of the destination first and
/// receives the paste (which may be `source` itself). All images are of one type, else
/// QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE; a mask that is not U8 is QZ_ERROR_INVALID_IMAGE_TYPE. A paste of an
/// image onto itself reads the pixels as they were before. With `overlays` set the target's overlays are
/// replaced by the source's as `ShiftAndDuplicateImOverlays` (<qzocore/overlays.h>) copies them, moved by
/// the offset less any part of it that is negative; its failure is the paste's.
QZ_API int32_t ImageToImage(Image* destination, const Image* source, Image* result, const QzPoint* offset,
                            const Image* mask, int32_t overlays);

/// Copies every `xStep`-th column and every `yStep`-th row of `rect`, clipped to `source`, into
/// `destination`, which is resized to match and takes the source's attributes; it may be `source` itself.
/// A step below 1 counts as 1; a reversed or outside rectangle gives an empty image. Complex images are
/// QZ_ERROR_INVALID_IMAGE_TYPE, and a destination of another type QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE.
QZ_API int32_t ExtractImpl(const Image* source, Image* destination, const QzRect* rect, int32_t xStep,
                           int32_t yStep);

QZ_END_C
