/// Overlays: named groups of shapes, texts, bitmaps and metafiles that an image carries over its pixels
/// as one extra-information object (CLSID_ImOverlayExtraInfo). They travel with copies of the image and in
/// its files, and stay when its pixels are written unless their disposal is forced.
///
/// A group name is a byte string, compared byte for byte. A name list is a string array (an array of
/// 8-byte elements, each a byte string) in either form; a list without strings names every group.
#pragma once

#include "qzocore/arrays.h"
#include "qzocore/base.h"

QZ_BEGIN_C

/// Marks the image's overlays for disposal at the next write of its pixels. An image without overlays is
/// unchanged. Adding overlays takes the mark off again.
QZ_API int32_t ForceImOverlayDisposeOnImageWrite(Image* image);

/// Makes `destination` a copy of `source` with the items of the groups in `names` burned into its pixels,
/// each group in list order and its items in group order. `destination` may be `source`; it takes the
/// source's size, border, attributes and a copy of its overlays, which is marked for disposal at the next
/// write of its pixels.
///
/// The result is RGB32, or U8 when `keepGrey` is not 0, the source is U8, it has overlays, none of them
/// needs colour (shapes and texts of grey colours; bitmaps and metafiles always need it) and `palette` is
/// null or the grey identity: 256 entries, entry i of grey level i. A U8 source without overlays gives
/// RGB32. `palette`, which may be null, maps the grey levels of a U8 source to colours: with
/// `paletteFormat` 0 its entries are colour integers 0x00RRGGBB, with any other format ColorValue
/// records in RGB; the result's fourth bytes are 0. A palette with entries for a source of another type
/// is QZ_ERROR_PALETTE_NEEDS_8_BITS; one without entries is taken as none.
///
/// `names` may be null, and may hold null: every group. A name without group in the source is
/// QZ_ERROR_OVERLAY_GROUP_NOT_FOUND, after the groups named before it were drawn. Every item of a group is
/// drawn even after one fails; the first failure is returned. When converting the pixels fails, its status
/// is returned at once and a source that is also the destination is unchanged.
QZ_API int32_t MergeOverlays(const Image* source, Image* destination, const Array1D_struct* palette,
                             uint32_t paletteFormat, int32_t keepGrey, Array1D_struct* const* names);

QZ_END_C
