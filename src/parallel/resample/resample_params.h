// What one resampling hands to its row kernels: filled once on the calling thread, then only read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/image/pixel_view.h"

namespace qz {

template <class T>
struct ResampleParams {
  PixelView<const T> source;  // the clipped rectangle
  PixelView<T> destination;
  bool vertical = false;    // the height changes
  bool horizontal = false;  // the width changes
  bool hue = false;         // HSL32: byte 2 is circular
  double minimum = 0;       // the range that quadratic results are clamped to
  double maximum = 0;

  // Destination pixel i lies at source coordinate i x step, so that the corner pixels' centres coincide.
  double StepX() const { return Step(source.width(), destination.width()); }
  double StepY() const { return Step(source.height(), destination.height()); }

  static double Step(int from, int to) { return (from - 1.0) / (to > 1 ? to - 1 : 1); }
};

}  // namespace qz
