// Cubic-spline resampling: each line of samples is interpolated by the natural cubic spline through them at
// unit spacing, rows first when both directions change. The lines of each direction go through the row
// loop; no line depends on another, so the result does not depend on the core count.
#pragma once

#include <cstdint>

#include "core/image/pixel_view.h"
#include "parallel/row_loop.h"
#include "qzocore/image.h"

namespace qz {

// For U8, I16, U16 and SGL pixels. With neither flag set nothing is done.
template <class T>
void ResampleCubicSpline(const SchedulerScope& scope, PixelView<const T> from, PixelView<T> to, bool vertical,
                         bool horizontal);

// The same for a plane of hues, which are circular.
void ResampleHueSpline(const SchedulerScope& scope, PixelView<const uint8_t> from, PixelView<uint8_t> to,
                       bool vertical, bool horizontal);

// RGB32 and HSL32: `rect` of `source` into the whole of `destination`, which has the new size, through
// three byte planes (red, green, blue, or hue, saturation, luminance). The fourth byte becomes 0.
void ResampleColorSpline(const SchedulerScope& scope, const Image& source, Image& destination,
                         const QzRect& rect, bool vertical, bool horizontal);

}  // namespace qz
