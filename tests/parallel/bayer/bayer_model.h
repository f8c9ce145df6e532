// A plain per-pixel model of demosaicing, written from the rules for each position of a pixel: which means
// of which neighbours, and which rounding, each kind of pixel takes. The tests hold the library to it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace qz::test {

// Selects the rounding of the expected values. Scalar means truncate and vector means round halves
// up; kSse2 also loses the lowest bit when 16-bit results are narrowed and when gains are applied
// to 8-bit gradient pixels.
enum class ModelRules { kScalar, kSse2, kSse41 };

// One decode request with its input. The samples must number width * height, and both sides must
// be at least 2, because border pixels read a neighbour without checking that there is one.
struct BayerCase {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t pattern = 0;
  uint32_t bitDepth = 8;  // 9 to 16: 16-bit samples
  bool gradients = false;
  bool rgbu64 = false;
  bool keepSourceRange = true;
  double gains[3] = {1, 1, 1};  // blue, green, red
  ModelRules rules = ModelRules::kScalar;
  std::vector<uint16_t> samples;  // row after row, `width` a row

  bool Wide() const { return bitDepth > 8; }
  // Left shift that brings a sample to the 16-bit scale: depth 12 gives 4, so 4095 becomes 65520.
  // A depth above 16 would wrap.
  uint32_t Shift() const { return Wide() ? 16 - bitDepth : 0; }
};

// The expected pixels: four channels blue, green, red, 0, row after row.
class BayerModel {
 public:
  explicit BayerModel(const BayerCase& c) : c_(c) {
    // Gains become fixed point with 10 fraction bits, rounded half up: 1.3 * 1024 = 1331.2 gives
    // 1331.
    for (int i = 0; i < 3; ++i) factor_[i] = static_cast<uint32_t>(c.gains[i] * 1024 + 0.5);
  }

  std::vector<uint32_t> Pixels() const {
    std::vector<uint32_t> pixels;
    const bool gradients = c_.gradients && std::min(c_.width, c_.height) >= 8;
    for (int y = 0; y < H(); ++y) {
      for (int x = 0; x < W(); ++x) {
        // Gradient reads samples up to two columns and rows away, so the two outermost on each
        // side are left to Bilinear.
        const bool inner = gradients && x >= 2 && x < W() - 2 && y >= 2 && y < H() - 2;
        uint32_t channels[3];
        if (inner) {
          Gradient(x, y, channels);
        } else {
          // Rows that gradients leave to bilinear decoding take their vector rules only in rows 0, 1,
          // h-2 and h-1.
          const bool vectorRow = !gradients || y < 2 || y >= H() - 2;
          Bilinear(x, y, vectorRow, channels);
        }
        for (uint32_t v : channels) pixels.push_back(v);
        pixels.push_back(0);
      }
    }
    return pixels;
  }

 private:
  int W() const { return static_cast<int>(c_.width); }
  int H() const { return static_cast<int>(c_.height); }
  // Has no bounds check; the callers pick only neighbours that exist.
  int32_t S(int x, int y) const { return c_.samples[static_cast<size_t>(y) * c_.width + x]; }
  // Patterns 0 and 1 have green where x + y is even, patterns 2 and 3 where it is odd.
  bool Green(int x, int y) const { return (c_.pattern <= 1) == ((x + y) % 2 == 0); }
  // -1 when the row's colour samples are blue.
  int Direction(int y) const { return ((c_.pattern == 0 || c_.pattern == 2) == (y % 2 == 0)) ? -1 : 1; }

  // Takes one, two or four samples, as the division is a shift by 0, 1 or 2. Callers list a sample
  // twice to give it double weight. For 1, 2, 2, 2 the sum is 7, which gives 1 truncated and (7 +
  // 2) >> 2 = 2 with vector rounding.
  uint32_t Mean(std::initializer_list<int32_t> samples, bool vector) const {
    const uint32_t k = samples.size() == 1 ? 0 : samples.size() == 2 ? 1 : 2;
    const uint32_t round = vector ? (1U << k) >> 1 : 0;
    const uint32_t s = c_.Shift();
    uint32_t sum = 0;
    if (!c_.Wide()) {
      for (int32_t v : samples) sum += v;
      return (sum + round) >> k;
    }
    // The order of shift and sum matters for samples past the bit depth. At depth 12, 4097 and 1
    // are each cut to 16 bits first here, giving 16 and 16 and a mean of 16. The scalar rule sums
    // first and gets (4098 << 4) >> 1 = 32784.
    if (vector) {
      for (int32_t v : samples) sum += (static_cast<uint32_t>(v) << s) & 0xFFFF;
      return (sum + round) >> k;
    }
    for (int32_t v : samples) sum += v;
    return ((sum << s) >> k) & 0xFFFF;
  }

  // Clamps a value on the 16-bit scale and brings it to the output form. The SSE2 narrowing yields
  // even numbers only: 1001 becomes 1000 and 70000 becomes 65534. An RGB32 channel is the high
  // byte.
  uint32_t Finish16(int64_t v, bool narrowSse2) const {
    if (v < 0) v = 0;
    uint32_t n = narrowSse2 ? (v > 65535 ? 65534 : static_cast<uint32_t>(v) & ~1U)
                            : static_cast<uint32_t>(std::min<int64_t>(v, 65535));
    if (!c_.rgbu64) return n >> 8;
    return c_.keepSourceRange ? n >> c_.Shift() : n;
  }

  void Bilinear(int x, int y, bool vectorRow, uint32_t out[3]) const {
    const bool top = y == 0, bottom = y == H() - 1, left = x == 0, right = x == W() - 1;
    const bool green = Green(x, y);
    // Border columns, and column 1 when it holds a colour, keep the scalar rules.
    const bool v = c_.rules != ModelRules::kScalar && vectorRow && !left && !right && !(x == 1 && !green);
    auto P = [&](int dx, int dy) { return S(x + dx, y + dy); };
    uint32_t own, g, other;
    // A green sample has its row's colour to the left and right and the other colour above and
    // below. At a border the one neighbour that exists is taken alone.
    if (green) {
      g = Mean({P(0, 0)}, v);
      own = left ? Mean({P(1, 0)}, v) : right ? Mean({P(-1, 0)}, v) : Mean({P(-1, 0), P(1, 0)}, v);
      other = top ? Mean({P(0, 1)}, v) : bottom ? Mean({P(0, -1)}, v) : Mean({P(0, -1), P(0, 1)}, v);
    } else {
      own = Mean({P(0, 0)}, v);
      // On a side column the one horizontal neighbour counts twice in place of the missing one, so
      // the mean still has four parts. Corners use just the two neighbours they have.
      if (left) {
        g = top      ? Mean({P(0, 1), P(1, 0)}, v)
            : bottom ? Mean({P(0, -1), P(1, 0)}, v)
                     : Mean({P(0, -1), P(0, 1), P(1, 0), P(1, 0)}, v);
        other = top ? Mean({P(1, 1)}, v) : bottom ? Mean({P(1, -1)}, v) : Mean({P(1, -1), P(1, 1)}, v);
      } else if (right) {
        g = top      ? Mean({P(0, 1), P(-1, 0)}, v)
            : bottom ? Mean({P(0, -1), P(-1, 0)}, v)
                     : Mean({P(0, -1), P(0, 1), P(-1, 0), P(-1, 0)}, v);
        other = top ? Mean({P(-1, 1)}, v) : bottom ? Mean({P(-1, -1)}, v) : Mean({P(-1, -1), P(-1, 1)}, v);
      } else {
        // In the top and bottom rows the one vertical neighbour counts twice.
        g = top      ? Mean({P(-1, 0), P(0, 1), P(0, 1), P(1, 0)}, v)
            : bottom ? Mean({P(-1, 0), P(0, -1), P(0, -1), P(1, 0)}, v)
                     : Mean({P(-1, 0), P(1, 0), P(0, -1), P(0, 1)}, v);
        other = top      ? Mean({P(-1, 1), P(1, 1)}, v)
                : bottom ? Mean({P(-1, -1), P(1, -1)}, v)
                         : Mean({P(-1, -1), P(1, -1), P(-1, 1), P(1, 1)}, v);
      }
    }
    uint32_t ch[3];
    // Direction is -1 or 1, so the row's own colour goes to index 0 (blue) or 2 (red) and the
    // other colour to the opposite end.
    const int d = Direction(y);
    ch[1 + d] = own;
    ch[1] = g;
    ch[1 - d] = other;
    for (int i = 0; i < 3; ++i) {
      // The gain is applied to the finished mean, in 64 bits so the product cannot overflow, and
      // the clamp follows: 200 * 1331 >> 10 = 259, which an 8-bit pixel holds as 255.
      const uint64_t balanced = uint64_t{ch[i]} * factor_[i] >> 10;
      out[i] = c_.Wide() ? Finish16(static_cast<int64_t>(balanced), v && c_.rules == ModelRules::kSse2)
                         : static_cast<uint32_t>(std::min<uint64_t>(balanced, 255));
    }
  }

  // The seven gradient terms of sample (x, y).
  int32_t Term(int k, int x, int y) const {
    const int32_t u = S(x, y - 1), d = S(x, y + 1), l = S(x - 1, y), r = S(x + 1, y);
    const int32_t ul = S(x - 1, y - 1), ur = S(x + 1, y - 1), dl = S(x - 1, y + 1), dr = S(x + 1, y + 1);
    switch (k) {
      case 0:
        return 2 * std::abs(u - d) + std::abs(ul - dl) + std::abs(ur - dr);
      case 1:
        return 2 * std::abs(l - r) + std::abs(ul - ur) + std::abs(dl - dr);
      case 2:
        return 2 * std::abs(ur - dl);
      case 3:
        return 2 * std::abs(ul - dr);
      case 4:
        return Term(2, x, y) + std::abs(u - l) + std::abs(d - r);
      case 5:
        return Term(3, x, y) + std::abs(u - r) + std::abs(d - l);
      default:
        // Term 6 is no gradient but twice the mean of the four neighbours, on the same doubled
        // scale as the other entries of the rows in Gradient.
        return (u + d + l + r) >> 1;
    }
  }

  // Measures how much the image changes in eight directions, keeps the smooth ones, and adds their
  // average colour differences to the sample itself. Gains and clamping come last.
  void Gradient(int x, int y, uint32_t out[3]) const {
    const bool green = Green(x, y);
    // Column 2 keeps the scalar rules when it holds a green sample.
    const bool v = c_.rules != ModelRules::kScalar && !(x == 2 && green);
    // The arguments are row offset first, then column offset, the reverse of P in Bilinear.
    auto P = [&](int dy, int dx) { return S(x + dx, y + dy); };
    auto t = [&](int k, int dy, int dx) { return Term(k, x + dx, y + dy); };
    // The order is up, down, left, right, up-right, down-left, up-left, down-right. The rows below
    // must keep it, since both are read with the same index.
    const int32_t grad[8] = {
        t(0, 0, 0) + t(0, -1, 0),
        t(0, 0, 0) + t(0, 1, 0),
        t(1, 0, 0) + t(1, 0, -1),
        t(1, 0, 0) + t(1, 0, 1),
        green ? t(2, -1, 0) + t(2, -1, 1) + t(2, 0, 0) + t(2, 0, 1) : t(4, 0, 0) + t(4, -1, 1),
        green ? t(2, 0, -1) + t(2, 0, 0) + t(2, 1, -1) + t(2, 1, 0) : t(4, 0, 0) + t(4, 1, -1),
        green ? t(3, -1, -1) + t(3, -1, 0) + t(3, 0, -1) + t(3, 0, 0) : t(5, 0, 0) + t(5, -1, -1),
        green ? t(3, 0, 0) + t(3, 0, 1) + t(3, 1, 0) + t(3, 1, 1) : t(5, 0, 0) + t(5, 1, 1),
    };
    const int32_t low = *std::min_element(grad, grad + 8), high = *std::max_element(grad, grad + 8);
    // Adding at least 1 keeps the lowest gradient below the threshold, so n is never 0 in the
    // division. In a flat area all gradients are 0 and all eight directions count; a low of 10 and
    // a high of 50 give 35.
    const int32_t threshold = low + std::max(1, high / 2);
    const int32_t c = P(0, 0);
    int32_t rows[8][3];
    if (!green) {
      // Each entry is the sum of two samples, or twice one, and so double the colour's value. The
      // columns are the sample's own colour, green and the other colour.
      const int32_t r[8][3] = {
          {c + P(-2, 0), 2 * P(-1, 0), P(-1, -1) + P(-1, 1)}, {c + P(2, 0), 2 * P(1, 0), P(1, -1) + P(1, 1)},
          {c + P(0, -2), 2 * P(0, -1), P(-1, -1) + P(1, -1)}, {c + P(0, 2), 2 * P(0, 1), P(-1, 1) + P(1, 1)},
          {c + P(-2, 2), t(6, -1, 1), 2 * P(-1, 1)},          {c + P(2, -2), t(6, 1, -1), 2 * P(1, -1)},
          {c + P(-2, -2), t(6, -1, -1), 2 * P(-1, -1)},       {c + P(2, 2), t(6, 1, 1), 2 * P(1, 1)}};
      std::copy(&r[0][0], &r[0][0] + 24, &rows[0][0]);
    } else {
      // Here the columns are the row's colour, green and the other colour, so green stays at index
      // 1 in both tables.
      const int32_t r[8][3] = {{P(-2, -1) + P(-2, 1), c + P(-2, 0), 2 * P(-1, 0)},
                               {P(2, -1) + P(2, 1), c + P(2, 0), 2 * P(1, 0)},
                               {2 * P(0, -1), c + P(0, -2), P(-1, -2) + P(1, -2)},
                               {2 * P(0, 1), c + P(0, 2), P(-1, 2) + P(1, 2)},
                               {P(0, 1) + P(-2, 1), 2 * P(-1, 1), P(-1, 0) + P(-1, 2)},
                               {P(0, -1) + P(2, -1), 2 * P(1, -1), P(1, 0) + P(1, -2)},
                               {P(0, -1) + P(-2, -1), 2 * P(-1, -1), P(-1, 0) + P(-1, -2)},
                               {P(0, 1) + P(2, 1), 2 * P(1, 1), P(1, 0) + P(1, 2)}};
      std::copy(&r[0][0], &r[0][0] + 24, &rows[0][0]);
    }
    int32_t sum[3] = {0, 0, 0}, n = 0;
    for (int k = 0; k < 8; ++k) {
      if (grad[k] >= threshold) continue;
      ++n;
      for (int j = 0; j < 3; ++j) sum[j] += rows[k][j];
    }
    // Divides by 2n, as the sums are doubled and cover n directions. A difference of 5 over one
    // direction is 2.5: the vector rule gives 2 when rounding to nearest even, the scalar rule
    // rounds away from zero to 3.
    auto round = [&](int32_t diff) -> int32_t {
      if (v)
        return static_cast<int32_t>(
            std::nearbyint(static_cast<float>(diff) * (0.5f / static_cast<float>(n))));
      // These are 0.5 / n in single precision, written out as doubles. Using exact quotients could
      // move a result that lies close to a half.
      static const double kScale[9] = {0,
                                       0.5,
                                       0.25,
                                       0.1666666716337204,
                                       0.125,
                                       0.10000000149011612,
                                       0.0833333358168602,
                                       0.07142859697341919,
                                       0.0625};
      const double p = diff * kScale[n];
      return static_cast<int32_t>(p >= 0 ? std::trunc(p + 0.5) : std::trunc(p - 0.5));
    };
    int32_t own, g, other;
    if (!green) {
      // The averaged difference between two colours is added to the sample, so the result can fall
      // below 0 or pass the sample range until it is clamped below.
      own = c, g = c + round(sum[1] - sum[0]), other = c + round(sum[2] - sum[0]);
    } else {
      own = c + round(sum[0] - sum[1]), g = c, other = c + round(sum[2] - sum[1]);
    }
    int32_t ch[3];
    const int d = Direction(y);
    ch[1 + d] = own;
    ch[1] = g;
    ch[1 - d] = other;
    const bool unit = factor_[0] == 1024 && factor_[1] == 1024 && factor_[2] == 1024;
    for (int i = 0; i < 3; ++i) {
      int64_t value = std::max(ch[i], 0);
      if (!c_.Wide()) {
        // The SSE2 rule drops the lowest bit of the product: 101 with factor 1331 gives 130
        // instead of 131. A factor of 1024 skips the multiplication, so odd values survive.
        if (!v)
          value = value * factor_[i] >> 10;
        else if (factor_[i] != 1024)
          value = c_.rules == ModelRules::kSse2 ? (value * factor_[i] >> 11) << 1 : value * factor_[i] >> 10;
        out[i] = static_cast<uint32_t>(std::min<int64_t>(value, 255));
        continue;
      }
      // Gradient pixels are interpolated on the sample's own scale and shifted afterwards, while
      // Mean shifts before it divides.
      value <<= c_.Shift();
      if (!v) {
        out[i] = Finish16(value * factor_[i] >> 10, false);
        continue;
      }
      // Vector code multiplies by the gain itself, rounded in the current mode, not by the
      // fixed-point factor. A gain of 1.0001 has factor 1024: with two unit gains beside it
      // nothing is multiplied, but next to a gain of 3.999 it turns 60000 into 60006.
      if (!unit && c_.gains[i] != 1.0)
        value =
            static_cast<int64_t>(std::nearbyint(static_cast<float>(value) * static_cast<float>(c_.gains[i])));
      out[i] = Finish16(value, c_.rules == ModelRules::kSse2);
    }
  }

  // Held by reference, so the case must outlive the model.
  const BayerCase& c_;
  uint32_t factor_[3];
};

}  // namespace qz::test
