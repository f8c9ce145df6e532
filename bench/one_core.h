// What most benchmarks share: a camera's frame size, and one core on both sides. OpenCV's pool gets one
// thread and this program's threads run in the C environment; a benchmark of all cores sets its own counts
// for its run.
#pragma once

#include <opencv2/core.hpp>

#include "qzocore/qzocore.h"

namespace qz::bench {

inline constexpr int kWidth = 2448;
inline constexpr int kHeight = 2048;

inline const struct OneCore {
  OneCore() {
    cv::setNumThreads(1);
    SetThreadCore(0);
  }
} oneCore;

}  // namespace qz::bench
