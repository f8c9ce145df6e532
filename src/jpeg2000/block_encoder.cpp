#include "jpeg2000/block_encoder.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "jpeg2000/mq_encoder.h"

namespace qz::jp2 {
namespace {

constexpr uint32_t kStripeHeight = 4;

// The squared error of `magnitude` when only its bits from `plane` up are known and a decoder places it in
// the middle of what they leave open, as readers do (T.800 E.1.1.2).
inline double SquaredError(uint32_t magnitude, uint32_t plane) {
  const uint64_t known = uint64_t{magnitude} >> plane << plane;
  const double middle = plane == 0 ? 0.0 : double(uint64_t{1} << (plane - 1));
  const double error = double(magnitude) - (double(known) + middle);
  return error * error;
}

// Before any bit of a coefficient is known it reads as 0.
inline double SquaredMagnitude(uint32_t magnitude) { return double(magnitude) * magnitude; }

// Whether the cleanup pass has nothing to code for a coefficient: it is significant or was visited.
inline uint32_t Done(uint32_t f) {
  static_assert(kVisited == kSignificant << 2);
  return (f | f >> 2) & kSignificant;
}

// Tells the neighbours of a coefficient that has just become significant.
[[gnu::always_inline]] inline void MarkSignificant(uint32_t* f, ptrdiff_t s, bool negative) {
  f[0] |= kSignificant;
  f[-s] |= kSigS | (negative ? kNegS : 0);
  f[s] |= kSigN | (negative ? kNegN : 0);
  f[-1] |= kSigE | (negative ? kNegE : 0);
  f[1] |= kSigW | (negative ? kNegW : 0);
  f[-s - 1] |= kSigSE;
  f[-s + 1] |= kSigSW;
  f[s - 1] |= kSigNE;
  f[s + 1] |= kSigNW;
}

// One code-block's passes over its bit-planes. The flags have a border of one word on every side. Each pass
// works on local copies of the coder state, so that the stores to the flag words cannot be taken to change
// it.
class PassCoder {
 public:
  PassCoder(uint32_t* flags, const uint32_t* magnitudes, uint32_t width, uint32_t height,
            BandOrientation orientation, bool measure, MqEncoder& mq)
      : flags_(flags),
        magnitudes_(magnitudes),
        width_(width),
        height_(height),
        stride_(width + 2),
        zeroCoding_(ZeroCodingContexts().context[orientation]),
        signCoding_(SignCodingContexts()),
        measure_(measure),
        mq_(mq) {
    contexts_.Reset();
  }

  double Significance(uint32_t plane) {
    MqEncoder mq = mq_;
    MqContexts cx = contexts_;
    const ptrdiff_t s = stride_;
    const uint32_t width = width_, height = height_;
    const uint8_t* const zc = zeroCoding_;
    const SignCoding* const sc = signCoding_;
    const bool measure = measure_;
    double reduction = 0;
    for (uint32_t y0 = 0; y0 < height; y0 += kStripeHeight) {
      const uint32_t rows = std::min(kStripeHeight, height - y0);
      uint32_t* column = flags_ + (y0 + 1) * s + 1;
      const uint32_t* magnitudes = magnitudes_ + size_t{y0} * width;
      for (uint32_t x = 0; x < width; ++x, ++column, ++magnitudes) {
        if (rows == kStripeHeight) {
          const uint32_t any = column[0] | column[s] | column[2 * s] | column[3 * s];
          const uint32_t all = column[0] & column[s] & column[2 * s] & column[3 * s];
          // Nothing to code where no coefficient has a significant neighbour, or every one is significant.
          if (!(any & kNeighbourSignificance) || (all & kSignificant)) continue;
        }
        uint32_t* f = column;
        for (uint32_t r = 0; r < rows; ++r, f += s) {
          if ((*f & (kSignificant | kVisited)) || !(*f & kNeighbourSignificance)) continue;
          const uint32_t magnitude = magnitudes[r * width];
          const uint32_t bit = (magnitude >> plane) & 1;
          mq.Encode(cx.state[zc[*f & kNeighbourSignificance]], bit);
          if (bit) {
            const bool negative = *f & kNegative;
            const SignCoding sign = sc[SignCodingIndex(*f)];
            mq.Encode(cx.state[sign.context], uint32_t(negative) ^ sign.flip);
            MarkSignificant(f, s, negative);
            if (measure) reduction += SquaredMagnitude(magnitude) - SquaredError(magnitude, plane);
          }
          *f |= kVisited;
        }
      }
    }
    mq_ = mq;
    contexts_ = cx;
    return reduction;
  }

  double Refinement(uint32_t plane) {
    MqEncoder mq = mq_;
    MqContexts cx = contexts_;
    const ptrdiff_t s = stride_;
    const uint32_t width = width_, height = height_;
    const bool measure = measure_;
    double reduction = 0;
    for (uint32_t y0 = 0; y0 < height; y0 += kStripeHeight) {
      const uint32_t rows = std::min(kStripeHeight, height - y0);
      uint32_t* column = flags_ + (y0 + 1) * s + 1;
      const uint32_t* magnitudes = magnitudes_ + size_t{y0} * width;
      for (uint32_t x = 0; x < width; ++x, ++column, ++magnitudes) {
        if (rows == kStripeHeight &&
            !((column[0] | column[s] | column[2 * s] | column[3 * s]) & kSignificant)) {
          continue;
        }
        uint32_t* f = column;
        for (uint32_t r = 0; r < rows; ++r, f += s) {
          if ((*f & (kSignificant | kVisited)) != kSignificant) continue;
          const uint32_t magnitude = magnitudes[r * width];
          mq.Encode(cx.state[RefinementContext(*f)], (magnitude >> plane) & 1);
          *f |= kRefined;
          if (measure) reduction += SquaredError(magnitude, plane + 1) - SquaredError(magnitude, plane);
        }
      }
    }
    mq_ = mq;
    contexts_ = cx;
    return reduction;
  }

  double Cleanup(uint32_t plane) {
    MqEncoder mq = mq_;
    MqContexts cx = contexts_;
    const ptrdiff_t s = stride_;
    const uint32_t width = width_, height = height_;
    const uint8_t* const zc = zeroCoding_;
    const SignCoding* const sc = signCoding_;
    const bool measure = measure_;
    double reduction = 0;
    auto codeSign = [&](uint32_t* f, uint32_t magnitude) {
      const bool negative = *f & kNegative;
      const SignCoding sign = sc[SignCodingIndex(*f)];
      mq.Encode(cx.state[sign.context], uint32_t(negative) ^ sign.flip);
      MarkSignificant(f, s, negative);
      if (measure) reduction += SquaredMagnitude(magnitude) - SquaredError(magnitude, plane);
    };
    for (uint32_t y0 = 0; y0 < height; y0 += kStripeHeight) {
      const uint32_t rows = std::min(kStripeHeight, height - y0);
      uint32_t* column = flags_ + (y0 + 1) * s + 1;
      const uint32_t* magnitudes = magnitudes_ + size_t{y0} * width;
      for (uint32_t x = 0; x < width; ++x, ++column, ++magnitudes) {
        uint32_t r = 0;
        if (rows == kStripeHeight) {
          // Every coefficient already significant or visited: only the visits are forgotten.
          if (Done(column[0]) & Done(column[s]) & Done(column[2 * s]) & Done(column[3 * s])) {
            column[0] &= ~kVisited;
            column[s] &= ~kVisited;
            column[2 * s] &= ~kVisited;
            column[3 * s] &= ~kVisited;
            continue;
          }
          constexpr uint32_t kBusy = kSignificant | kVisited | kNeighbourSignificance;
          if (!((column[0] | column[s] | column[2 * s] | column[3 * s]) & kBusy)) {
            uint32_t first = kStripeHeight;
            for (uint32_t k = 0; k < kStripeHeight; ++k) {
              if ((magnitudes[k * width] >> plane) & 1) {
                first = k;
                break;
              }
            }
            mq.Encode(cx.state[kRunLengthContext], first != kStripeHeight);
            if (first == kStripeHeight) continue;
            mq.Encode(cx.state[kUniformContext], first >> 1);
            mq.Encode(cx.state[kUniformContext], first & 1);
            codeSign(column + first * s, magnitudes[first * width]);
            r = first + 1;
          }
        }
        for (uint32_t* f = column + r * s; r < rows; ++r, f += s) {
          if (!(*f & (kSignificant | kVisited))) {
            const uint32_t magnitude = magnitudes[r * width];
            const uint32_t bit = (magnitude >> plane) & 1;
            mq.Encode(cx.state[zc[*f & kNeighbourSignificance]], bit);
            if (bit) codeSign(f, magnitude);
          }
          *f &= ~kVisited;
        }
      }
    }
    mq_ = mq;
    contexts_ = cx;
    return reduction;
  }

 private:
  uint32_t* flags_;
  const uint32_t* magnitudes_;
  uint32_t width_;
  uint32_t height_;
  ptrdiff_t stride_;
  const uint8_t* zeroCoding_;
  const SignCoding* signCoding_;
  bool measure_;
  MqEncoder& mq_;
  MqContexts contexts_;
};

}  // namespace

uint32_t BlockEncoder::Encode(const int32_t* samples, ptrdiff_t stride, uint32_t width, uint32_t height,
                              BandOrientation orientation, bool measureDistortion) {
  passes_.clear();
  length_ = 0;
  const size_t flagCount = size_t{width + 2} * (height + 2);
  flags_.assign(flagCount, 0);
  magnitudes_.resize(size_t{width} * height);
  uint32_t largest = 0;
  for (uint32_t y = 0; y < height; ++y) {
    const int32_t* row = samples + y * stride;
    uint32_t* magnitudes = magnitudes_.data() + size_t{y} * width;
    uint32_t* flags = flags_.data() + size_t{y + 1} * (width + 2) + 1;
    for (uint32_t x = 0; x < width; ++x) {
      const int32_t value = row[x];
      const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
      magnitudes[x] = magnitude;
      largest |= magnitude;
      if (value < 0) flags[x] = kNegative;
    }
  }
  const uint32_t planes = static_cast<uint32_t>(std::bit_width(largest));
  if (planes == 0) return 0;

  MqEncoder mq;
  mq.Start(&coded_);
  PassCoder coder(flags_.data(), magnitudes_.data(), width, height, orientation, measureDistortion, mq);
  double distortion = 0;
  auto endPass = [&](double reduction) {
    distortion += reduction;
    passes_.push_back({static_cast<uint32_t>(std::max(mq.emitted() + 3, 0)), distortion});
  };
  for (uint32_t plane = planes; plane-- > 0;) {
    if (plane != planes - 1) {
      endPass(coder.Significance(plane));
      endPass(coder.Refinement(plane));
    }
    endPass(coder.Cleanup(plane));
  }
  mq.Flush();
  length_ = static_cast<uint32_t>(mq.emitted());
  const uint8_t* data = mq.data();
  for (CodedPass& pass : passes_) {
    pass.endOffset = std::min(pass.endOffset, length_);
    if (pass.endOffset > 0 && data[pass.endOffset - 1] == 0xFF) --pass.endOffset;
  }
  passes_.back().endOffset = length_;
  return planes;
}

}  // namespace qz::jp2
