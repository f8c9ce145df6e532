/// Regions as the host data-flow environment passes them: a value of two host arrays.
///
/// The host owns both handles of a value and keeps them across calls. The conversions only resize and fill
/// the arrays behind them, and make the coordinate arrays of the contour elements, which `DisposePXROI` or
/// the next `ConvertToPXROI` into the same value gives back to the host. They work under either thread core,
/// and leave the calling thread's thread core as they found it.
#pragma once

#include "qzocore/base.h"
#include "qzocore/host.h"
#include "qzocore/regions.h"

QZ_BEGIN_C

/// One contour of a host region, in the host's layout.
typedef struct PX_ROIContour_struct {
  int32_t contourType;  ///< A `ContourType`, carried both ways unchanged, whatever its value.
  int32_t shapeType;    ///< A `ROIType`.
  QzHostHandle
      values;  ///< A host array of i32: the contour's values as a `ROIContour` holds them; may be null.
} PX_ROIContour_struct;

/// A host region.
typedef struct PXROI {
  QzHostHandle rectangle;  ///< A host array of i32: {left, top, right, bottom}, or no values.
  QzHostHandle contours;   ///< A host array of `PX_ROIContour_struct`, which start 8 bytes into the block.
} PXROI;

static_assert(sizeof(PX_ROIContour_struct) == 16 && offsetof(PX_ROIContour_struct, values) == 8,
              "host layout");
static_assert(sizeof(PXROI) == 16, "host layout");

/// A new region with the contours of `value` in array order, ids from 1 and the default colour, and its
/// rectangle computed from them (the value's rectangle is not read). Null when `value` or its contour array
/// is null, without memory, or when an element breaks the shape-and-count rule of `ValidateROIContour`
/// (without the order check); an element without coordinate array has no values. Free it with `DestroyROI`.
QZ_API ROI* CreateFromPXROI(const PXROI* value);

/// Fills `value` from `roi`: the rectangle array with the region's {left, top, right, bottom} (no values
/// for a region without contours), and the contour array with one element per contour in list order, each
/// with a new host array of its values. The coordinate arrays that the elements held before are given back
/// first. Both handles must be there (else QZ_ERROR_MEMORY). On failure `value` is left empty, as by
/// `DisposePXROI`.
QZ_API int32_t ConvertToPXROI(const ROI* roi, PXROI* value);

/// As `ConvertToPXROI`, into arrays that the host has made large enough: the rectangle array always
/// receives four values ((0, 0, 0, 0) without contours), and each element's coordinate array is the one
/// that the host preallocated there. Nothing is resized beyond what a block holds: a block too short is
/// QZ_ERROR_OUTPUT_ARRAY_TOO_SMALL, a missing coordinate array QZ_ERROR_MEMORY. On failure all three kinds
/// of array are left with no values, and every handle stays where it was.
QZ_API int32_t ConvertToBoundedPXROI(const ROI* roi, PXROI* value);

/// Empties `value`: the rectangle array gets no values, the coordinate array of every contour element goes
/// back to the host, and the contour array gets no elements. The two handles stay with the host. Failures
/// are ignored; a null `value` or handle is skipped.
QZ_API void DisposePXROI(PXROI* value);

QZ_END_C
