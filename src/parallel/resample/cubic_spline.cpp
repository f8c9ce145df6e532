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

// One line of samples, `stride` elements apart.
template <class Sample>
struct Line {
  const Sample* first;
  int count;
  ptrdiff_t stride;
  Sample operator[](ptrdiff_t i) const { return first[i * stride]; }
};

// The natural spline's second derivatives, in double precision but stored as floats, as `u` is.
template <class Curve, class Sample>
void SecondDerivatives(Line<Sample> y, std::vector<float>& y2, std::vector<float>& u) {
  const int n = y.count;
  y2.resize(n);
  u.resize(n);
  y2[0] = 0;
  u[0] = 0;
  for (int i = 1; i < n - 1; ++i) {
    const double p = static_cast<float>(0.5 * y2[i - 1] + 2.0);
    y2[i] = static_cast<float>(-0.5 / p);
    u[i] = static_cast<float>((3.0 * Curve::SecondDifference(y[i - 1], y[i], y[i + 1]) - 0.5 * u[i - 1]) / p);
  }
  y2[n - 1] = 0;
  for (int k = n - 2; k >= 0; --k) y2[k] = static_cast<float>(static_cast<double>(y2[k]) * y2[k + 1] + u[k]);
}

// Writes `count` values of the spline through `y` from its first sample to its last.
template <class Curve, class Sample, class T>
void EvaluateLine(Line<Sample> y, const std::vector<float>& y2, T* out, int count, ptrdiff_t stride) {
  const double step = (y.count - 1.0) / (count > 1 ? count - 1 : 1);
  out[0] = Curve::template Store<T>(y[0]);
  for (int i = 1; i < count - 1; ++i) {
    const double x = i * step;
    const int k = std::min(static_cast<int>(x), y.count - 2);
    const double b = x - k;
    const double a = 1 - b;
    const double cubic = ((b * b * b - b) * y2[k + 1] + (a * a * a - a) * y2[k]) / 6;
    out[i * stride] = Curve::template Store<T>(Curve::Value(cubic, y[k], y[k + 1], a, b));
  }
  out[(count - 1) * stride] = Curve::template Store<T>(y[y.count - 1]);
}

template <class Curve, class Sample, class T>
void ResampleLines(PixelView<const Sample> from, PixelView<T> to, bool alongRows) {
  std::vector<float> y2, u;
  const int lines = alongRows ? from.height() : from.width();
  for (int i = 0; i < lines; ++i) {
    const Line<Sample> y = alongRows ? Line<Sample>{from.address(0, i), from.width(), 1}
                                     : Line<Sample>{from.address(i, 0), from.height(), from.stride()};
    SecondDerivatives<Curve>(y, y2, u);
    if (alongRows) {
      EvaluateLine<Curve>(y, y2, to.address(0, i), to.width(), 1);
    } else {
      EvaluateLine<Curve>(y, y2, to.address(i, 0), to.height(), to.stride());
    }
  }
}

template <class Curve, class T>
void ResampleSpline(PixelView<const T> from, PixelView<T> to, bool vertical, bool horizontal) {
  if (vertical && horizontal) {
    // Rows into floats of the new width, then the columns of those into the destination.
    std::vector<float> rows(static_cast<size_t>(from.height()) * static_cast<size_t>(to.width()));
    const PixelView<float> between(rows.data(), to.width(), from.height(), to.width());
    ResampleLines<Curve>(from, between, true);
    ResampleLines<Curve>(PixelView<const float>(between), to, false);
  } else if (vertical) {
    ResampleLines<Curve>(from, to, false);
  } else if (horizontal) {
    ResampleLines<Curve>(from, to, true);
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
