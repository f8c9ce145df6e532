#include "parallel/resample/cubic_spline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/guard.h"
#include "core/image/lifecycle.h"
#include "qzocore/colour.h"

namespace qz {
namespace {

// The rules of ordinary samples.
struct PlainCurve {
  template <class Sample>
  static double SecondDifference(Sample previous, Sample centre, Sample next) {
    return (static_cast<double>(previous) - 2.0 * centre) + next;
  }

  // `cubic` is the curvature term, already divided by 6.
  static double Value(double cubic, double yk, double yk1, double a, double b) {
    return cubic + yk1 * b + yk * a;
  }

  template <class T>
  static T Store(double value) {
    if constexpr (std::is_same_v<T, float>) {
      return static_cast<float>(value);
    } else if constexpr (std::is_same_v<T, uint8_t>) {
      return static_cast<uint8_t>(std::clamp(static_cast<float>(value + 0.5), 0.0f, 255.0f));
    } else if constexpr (std::is_same_v<T, int16_t>) {
      // Rounded to the nearest, negative values too.
      return static_cast<int16_t>(std::clamp(std::floor(value + 0.5), -32768.0, 32767.0));
    } else {
      return static_cast<uint16_t>(std::clamp(value + 0.5, 0.0, 65535.0));
    }
  }
};

// Hues go round in 255 or 256 steps. The difference of two hues is the short way round, without its sign.
struct HueCurve {
  static double Distance(uint8_t p, uint8_t q) {
    const int d = (p - q) & 0xFF;
    return d > 127 ? 255 - d : d;
  }
  static double Distance(float p, float q) {
    double d = static_cast<double>(p) - q;
    if (d < 0) d += 255;
    return d > 127 ? 255 - d : d;
  }

  template <class Sample>
  static double SecondDifference(Sample previous, Sample centre, Sample next) {
    return Distance(previous, centre) + Distance(next, centre);
  }

  static double Value(double cubic, double yk, double yk1, double a, double b) {
    if (std::abs(yk - yk1) > 127) (yk < 127 ? yk : yk1) += 255;
    double linear = yk1 * b + yk * a;
    if (linear > 255) linear -= 255;
    return cubic + linear;
  }

  template <class T>
  static T Store(double value) {
    if constexpr (std::is_same_v<T, float>) {
      return static_cast<float>(value);
    } else {
      return static_cast<uint8_t>(std::clamp(value + 0.5, 0.0, 255.0));
    }
  }
};

// The lines (rows, or columns) go side by side, a block at a time: each line's arithmetic is exactly that
// of a line on its own, but the lines of a block do not wait for each other's divisions, and columns are read
// along the rows.
template <bool alongRows, class Curve, class Sample, class T>
void ResampleLines(PixelView<const Sample> from, PixelView<T> to) {
  constexpr int kBlock = 16;
  const int n = alongRows ? from.width() : from.height();
  const int m = alongRows ? to.width() : to.height();
  const int lines = alongRows ? from.height() : from.width();
  std::vector<float> y2(static_cast<size_t>(n) * kBlock), u(static_cast<size_t>(n) * kBlock);
  const double step = (n - 1.0) / (m > 1 ? m - 1 : 1);
  for (int first = 0; first < lines; first += kBlock) {
    const int count = std::min(kBlock, lines - first);
    const auto y = [&](int i, int j) { return alongRows ? from.at(i, first + j) : from.at(first + j, i); };
    const auto out = [&](int i, int j) -> T& {
      return alongRows ? to.at(i, first + j) : to.at(first + j, i);
    };
    for (int j = 0; j < count; ++j) y2[j] = u[j] = 0;
    for (int i = 1; i < n - 1; ++i) {
      const double p = static_cast<float>(0.5 * y2[(i - 1) * kBlock] + 2.0);
      for (int j = 0; j < count; ++j) {
        y2[i * kBlock + j] = static_cast<float>(-0.5 / p);
        u[i * kBlock + j] =
            static_cast<float>((3.0 * Curve::SecondDifference(y(i - 1, j), y(i, j), y(i + 1, j)) -
                                0.5 * u[(i - 1) * kBlock + j]) /
                               p);
      }
    }
    for (int j = 0; j < count; ++j) y2[(n - 1) * kBlock + j] = 0;
    for (int k = n - 2; k >= 0; --k) {
      for (int j = 0; j < count; ++j) {
        float& value = y2[k * kBlock + j];
        value = static_cast<float>(static_cast<double>(value) * y2[(k + 1) * kBlock + j] + u[k * kBlock + j]);
      }
    }
    // The first sample, the values between, then the last sample, which wins when there is one value only.
    for (int j = 0; j < count; ++j) out(0, j) = Curve::template Store<T>(y(0, j));
    for (int i = 1; i < m - 1; ++i) {
      const double x = i * step;
      const int k = std::min(static_cast<int>(x), n - 2);
      const double b = x - k;
      const double a = 1 - b;
      for (int j = 0; j < count; ++j) {
        const double cubic =
            ((b * b * b - b) * y2[(k + 1) * kBlock + j] + (a * a * a - a) * y2[k * kBlock + j]) / 6;
        out(i, j) = Curve::template Store<T>(Curve::Value(cubic, y(k, j), y(k + 1, j), a, b));
      }
    }
    for (int j = 0; j < count; ++j) out(m - 1, j) = Curve::template Store<T>(y(n - 1, j));
  }
}

template <class Curve, class T>
void ResampleSpline(PixelView<const T> from, PixelView<T> to, bool vertical, bool horizontal) {
  if (vertical && horizontal) {
    // Rows into floats of the new width, then the columns of those into the destination.
    std::vector<float> rows(static_cast<size_t>(from.height()) * static_cast<size_t>(to.width()));
    const PixelView<float> between(rows.data(), to.width(), from.height(), to.width());
    ResampleLines<true, Curve>(from, between);
    ResampleLines<false, Curve>(PixelView<const float>(between), to);
  } else if (vertical) {
    ResampleLines<false, Curve>(from, to);
  } else if (horizontal) {
    ResampleLines<true, Curve>(from, to);
  }
}

}  // namespace

template <class T>
void ResampleCubicSpline(PixelView<const T> from, PixelView<T> to, bool vertical, bool horizontal) {
  ResampleSpline<PlainCurve>(from, to, vertical, horizontal);
}

template void ResampleCubicSpline(PixelView<const uint8_t>, PixelView<uint8_t>, bool, bool);
template void ResampleCubicSpline(PixelView<const int16_t>, PixelView<int16_t>, bool, bool);
template void ResampleCubicSpline(PixelView<const uint16_t>, PixelView<uint16_t>, bool, bool);
template void ResampleCubicSpline(PixelView<const float>, PixelView<float>, bool, bool);

void ResampleHueSpline(PixelView<const uint8_t> from, PixelView<uint8_t> to, bool vertical, bool horizontal) {
  ResampleSpline<HueCurve>(from, to, vertical, horizontal);
}

void ResampleColorSpline(const Image& source, Image& destination, const QzRect& rect, bool vertical,
                         bool horizontal) {
  const ColorMode mode = source.pixelType == QZ_IMAGE_RGB32 ? QZ_COLOR_RGB : QZ_COLOR_HSL;
  AutoKPImage from[3], to[3];
  for (int i = 0; i < 3; ++i) {
    from[i] = MakeImage({QZ_IMAGE_U8, 0, 0, 0});
    to[i] = MakeImage({QZ_IMAGE_U8, destination.width, destination.height, 0});
  }
  ThrowIfFailed(ExtractColorPlanes(&source, from[0].get(), from[1].get(), from[2].get(), mode));
  for (int i = 0; i < 3; ++i) {
    const auto plane = PixelsOf<uint8_t>(std::as_const(*from[i]))
                           .Window(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    const auto resampled = PixelsOf<uint8_t>(*to[i]);
    if (i == 0 && mode == QZ_COLOR_HSL) {
      ResampleHueSpline(plane, resampled, vertical, horizontal);
    } else {
      ResampleCubicSpline(plane, resampled, vertical, horizontal);
    }
  }
  ThrowIfFailed(ReplaceColorPlane(&destination, &destination, to[0].get(), to[1].get(), to[2].get(), mode));
}

}  // namespace qz
