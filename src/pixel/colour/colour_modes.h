// One colour between RGB and the other colour modes, bit for bit. Everything here is pure and inline, for the
// pixel loops of conversion, planes, display and the file converters.
//
// Modes 2 and 3 work on a 16-bit scale (each byte times 257). Their forward conversions round back to bytes,
// their inverses shift right by 8, so a colour need not survive a round trip.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/image/pixel_types.h"

namespace qz {

enum class ColourMode : uint32_t { kRgb = 0, kHsl = 1, kHsv = 2, kHsi = 3, kLab = 4, kXyz = 5 };

// Red, green and blue bytes.
struct Rgb {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  bool operator==(const Rgb&) const = default;
};

// The three components of modes 1 to 3, in the order of their planes.
struct HueSaturation {
  uint8_t hue;
  uint8_t saturation;
  uint8_t third;  // luminance, value or intensity
  bool operator==(const HueSaturation&) const = default;
};

inline Rgb RgbOf(PixelRGB32 pixel) { return {pixel.red, pixel.green, pixel.blue}; }

// Mode 1: luma, HSI saturation and the HSI hue angle.

inline uint8_t HslLuminance(Rgb c) {
  return static_cast<uint8_t>((76843u * c.red + 150859u * c.green + 29298u * c.blue + 128000u) / 257000u);
}

inline uint8_t HslSaturation(Rgb c) {
  const uint32_t sum = uint32_t{c.red} + c.green + c.blue;
  if (sum == 0) return 0;
  return static_cast<uint8_t>(255u - 765u * std::min({c.red, c.green, c.blue}) / sum);
}

inline uint8_t HslHue(Rgb c) {
  constexpr double kSqrt3 = 1.732050807569;
  constexpr double kHalfPi = 1.570796326795;
  constexpr double kPi = 3.14159265359;
  constexpr double kTwoPi = 6.28318530718;
  constexpr double kStepsPerRadian = 40.743666543153;
  const int32_t red = 257 * c.red, green = 257 * c.green, blue = 257 * c.blue;
  const double x = ((2.0 * red) - green) - blue;
  const double y = (green - blue) * kSqrt3;
  const double angle = x != 0 ? std::atan(y / x) : y == 0 ? 0.0 : y > 0 ? kHalfPi : -kHalfPi;
  double h;
  if (y >= 0 && x >= 0) {
    h = angle * kStepsPerRadian;
  } else if (x < 0) {
    h = (angle + kPi) * kStepsPerRadian;
  } else {
    h = (angle + kTwoPi) * kStepsPerRadian;
  }
  // Not wrapped: an angle just short of a full turn gives 255.
  return static_cast<uint8_t>(std::min(h + 0.5, 255.0));
}

inline HueSaturation RgbToHsl(Rgb c) { return {HslHue(c), HslSaturation(c), HslLuminance(c)}; }

namespace detail {

// The chroma direction of each hue step within a third of the turn.
inline constexpr int16_t kHslHueTable[86] = {
    16384, 15716, 15099, 14528, 13996, 13500, 13035, 12598, 12186, 11796, 11427, 11075, 10741, 10421, 10115,
    9822,  9540,  9268,  9006,  8753,  8508,  8270,  8039,  7814,  7595,  7381,  7172,  6967,  6766,  6569,
    6375,  6185,  5997,  5812,  5628,  5447,  5267,  5089,  4912,  4736,  4561,  4386,  4212,  4038,  3864,
    3689,  3514,  3339,  3162,  2984,  2805,  2624,  2442,  2257,  2070,  1880,  1688,  1492,  1292,  1089,
    882,   669,   452,   229,   0,     -235,  -477,  -728,  -987,  -1255, -1534, -1823, -2125, -2440, -2769,
    -3115, -3478, -3860, -4265, -4693, -5149, -5634, -6154, -6711, -7312, -7962};

constexpr int32_t HueTableB(int i) { return (i <= 21 || i >= 65 ? 8193 : 8192) - kHslHueTable[i]; }

}  // namespace detail

// The colour of the hue and saturation at full intensity, scaled so that its luma is the luminance. Sets
// blue, green and red; the fourth byte is the caller's.
inline Rgb HslToRgb(uint8_t luminance, uint8_t saturation, uint8_t hue) {
  constexpr int32_t c = 255 * 8192;
  const int32_t s = saturation;
  const int32_t low = c - s * 8192;
  const int i = hue <= 85 ? hue : hue <= 170 ? hue - 86 : hue - 171;
  const int32_t a = detail::kHslHueTable[i] * s + c;
  const int32_t b = detail::HueTableB(i) * s + c;
  int32_t red, green, blue;
  if (hue <= 85) {
    red = a, green = b, blue = low;
  } else if (hue <= 170) {
    red = low, green = a, blue = b;
  } else {
    red = b, green = low, blue = a;
  }
  red >>= 10, green >>= 10, blue >>= 10;
  const int32_t luma = 612 * red + 1202 * green + 233 * blue;
  const double ratio = static_cast<double>(luminance << 22) / luma;
  const int32_t k = static_cast<int32_t>(ratio > 0 ? ratio + 0.5 : ratio - 0.5) << 5;
  const auto scaled = [k](int32_t value) { return static_cast<uint8_t>(std::min((value * k) >> 16, 255)); };
  return {scaled(red), scaled(green), scaled(blue)};
}

inline Rgb HslToRgb(PixelHSL32 pixel) { return HslToRgb(pixel.luminance, pixel.saturation, pixel.hue); }
inline Rgb HslToRgb(HueSaturation hsl) { return HslToRgb(hsl.third, hsl.saturation, hsl.hue); }

// Modes 2 and 3: one maximum/minimum model, with the saturation of the lightness model in both.

struct ExtremesModel {
  uint32_t maximum;
  uint32_t minimum;
  uint32_t mid;
  uint32_t saturation;  // up to 65536
  uint32_t hue;         // 1/65536 of a turn
};

inline ExtremesModel ExtremesOf(Rgb c) {
  const int32_t red = 257 * c.red, green = 257 * c.green, blue = 257 * c.blue;
  const int32_t maximum = std::max({red, green, blue});
  const int32_t minimum = std::min({red, green, blue});
  ExtremesModel model{static_cast<uint32_t>(maximum), static_cast<uint32_t>(minimum),
                      static_cast<uint32_t>((maximum + minimum) / 2), 0, 0};
  if (maximum == minimum) return model;
  const int32_t delta = maximum - minimum;
  const uint32_t scaled = static_cast<uint32_t>(delta) * 65536u;
  model.saturation = model.mid <= 32767 ? scaled / static_cast<uint32_t>(maximum + minimum)
                                        : scaled / static_cast<uint32_t>(131072 - maximum - minimum);
  int32_t hue;
  if (red == maximum) {
    hue = (green - blue) * 10922 / delta;
  } else if (green == maximum) {
    hue = 21845 + (blue - red) * 10922 / delta;
  } else {
    hue = 43690 + (red - green) * 10922 / delta;
  }
  model.hue = static_cast<uint32_t>(hue < 0 ? hue + 65536 : hue);
  return model;
}

// The nearest byte to a value of the 16-bit scale.
inline uint8_t RoundedByte(uint32_t value) { return static_cast<uint8_t>(value / 257.0 + 0.5); }

inline HueSaturation RgbToHsv(Rgb c) {
  const ExtremesModel m = ExtremesOf(c);
  return {RoundedByte(m.hue), RoundedByte(m.saturation), RoundedByte(m.maximum)};
}

inline HueSaturation RgbToHsi(Rgb c) {
  const ExtremesModel m = ExtremesOf(c);
  return {RoundedByte(m.hue), RoundedByte(m.saturation), RoundedByte(m.mid)};
}

namespace detail {

inline Rgb FromExtremes(uint32_t hue, uint32_t maximum, uint32_t minimum, uint32_t delta) {
  const auto ramp = [&](uint32_t t) { return minimum + delta * t / 10922; };
  uint32_t red, green, blue;
  if (hue <= 10922) {
    red = maximum, green = ramp(hue), blue = minimum;
  } else if (hue <= 21845) {
    red = ramp(21845 - hue), green = maximum, blue = minimum;
  } else if (hue <= 32767) {
    red = minimum, green = maximum, blue = ramp(hue - 21845);
  } else if (hue <= 43690) {
    red = minimum, green = ramp(43690 - hue), blue = maximum;
  } else if (hue <= 54612) {
    red = ramp(hue - 43690), green = minimum, blue = maximum;
  } else {
    red = maximum, green = minimum, blue = ramp(65536 - hue);
  }
  const auto byte = [](uint32_t value) { return static_cast<uint8_t>(std::min(value >> 8, 255u)); };
  return {byte(red), byte(green), byte(blue)};
}

}  // namespace detail

inline Rgb HsvToRgb(HueSaturation hsv) {
  const uint32_t s = 257u * hsv.saturation, x = 257u * hsv.third;
  // X x S reaches 4,294,836,225: the products are unsigned.
  const uint32_t delta =
      2 * x <= s + 65536 ? 2 * ((x * s) / (s + 65536)) : 2 * (((65536 - x) * s) / (65536 - s));
  return detail::FromExtremes(257u * hsv.hue, x, x - delta, delta);
}

inline Rgb HsiToRgb(HueSaturation hsi) {
  const uint32_t s = 257u * hsi.saturation, x = 257u * hsi.third;
  const uint32_t d = x <= 32767 ? (x * s) >> 16 : ((65536 - x) * s) >> 16;
  return detail::FromExtremes(257u * hsi.hue, x + d, x - d, 2 * d);
}

// The conversions of one mode as types, for loops that are instantiated per mode.
template <ColourMode>
struct ModeOf;

template <>
struct ModeOf<ColourMode::kHsl> {
  static HueSaturation FromRgb(Rgb c) { return RgbToHsl(c); }
  static Rgb ToRgb(HueSaturation v) { return HslToRgb(v); }
};
template <>
struct ModeOf<ColourMode::kHsv> {
  static HueSaturation FromRgb(Rgb c) { return RgbToHsv(c); }
  static Rgb ToRgb(HueSaturation v) { return HsvToRgb(v); }
};
template <>
struct ModeOf<ColourMode::kHsi> {
  static HueSaturation FromRgb(Rgb c) { return RgbToHsi(c); }
  static Rgb ToRgb(HueSaturation v) { return HsiToRgb(v); }
};

// The pixel forms of mode 1, with the fourth byte carried.
inline PixelHSL32 HslPixelOf(PixelRGB32 pixel) {
  const HueSaturation hsl = RgbToHsl(RgbOf(pixel));
  return {hsl.third, hsl.saturation, hsl.hue, pixel.alpha};
}

inline PixelRGB32 RgbPixelOf(PixelHSL32 pixel) {
  const Rgb c = HslToRgb(pixel);
  return {c.blue, c.green, c.red, pixel.spare};
}

// CIE XYZ and L*a*b*, for single colours; there is no gamma step.

struct Tristimulus {
  double x;
  double y;
  double z;
};

inline constexpr Tristimulus kD65White = {0.950456, 1.0, 1.088754};

inline Tristimulus RgbToXyz(int32_t red, int32_t green, int32_t blue) {
  const double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
  return {std::max((0.412453 * r + 0.35758 * g) + 0.180423 * b, 0.0),
          std::max((0.212671 * r + 0.71516 * g) + 0.072169 * b, 0.0),
          std::max((0.019334 * r + 0.119193 * g) + 0.950227 * b, 0.0)};
}

struct Lab {
  double l;  // 0 to 255
  double a;
  double b;
};

inline Lab RgbToLab(int32_t red, int32_t green, int32_t blue, Tristimulus white) {
  // A white brighter than D65 is taken as D65, and so is one that is not above 0.
  const auto limit = [](double component, double d65) {
    return component > 0 ? std::min(component, d65) : d65;
  };
  const Tristimulus n = {limit(white.x, kD65White.x), limit(white.y, kD65White.y),
                         limit(white.z, kD65White.z)};
  const Tristimulus t = RgbToXyz(red, green, blue);
  const double x = std::min(t.x, n.x), y = std::min(t.y, n.y), z = std::min(t.z, n.z);
  constexpr double kThird = 0.3333333333333333;
  double l;
  if (y <= 0) {
    l = 0;
  } else if (y <= 0.008856 * n.y) {
    l = y * 903.3 / n.y;
  } else if (y <= n.y) {
    l = 116 * std::pow(y / n.y, kThird) - 16;
  } else {
    l = 100;
  }
  const auto f = [](double value, double white) {
    return value <= 0.008856 * white ? value * 7.787 / white + 0.13793103448275862
                                     : std::pow(value / white, kThird);
  };
  return {l * 255.0 / 100.0, (f(x, n.x) - f(y, n.y)) * 500, (f(y, n.y) - f(z, n.z)) * 200};
}

}  // namespace qz
