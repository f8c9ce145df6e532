#include "jpeg2000/block_encoder.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "jpeg2000/mq_encoder.h"
#include "jpeg2000/stripe_columns.h"

namespace qz::jp2 {
namespace {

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

// The bits of `plane` of a stripe column's four magnitudes, row 0 in bit 0.
inline uint32_t PlaneBits(const uint32_t* m, uint32_t plane) {
  return ((m[0] >> plane) & 1) | ((m[1] >> plane) & 1) << 1 | ((m[2] >> plane) & 1) << 2 |
         ((m[3] >> plane) & 1) << 3;
}

// One code-block's passes over its bit-planes, on the stripe-column words of `stripe_columns.h`, whose sign
// bits are all set before the first pass. Each pass is a function of its own and works on local copies of
// the coder state, so that the coder's registers stay in registers and the stores to the flag words cannot
// be taken to change them. Symbols are coded without jumps that depend on them, except in the run-length
// contexts, whose symbols are mostly predictable. `kMeasure`: the reduction of the distortion by each pass
// is summed, in coding order.
template <bool kMeasure>
class PassEncoder {
 public:
  PassEncoder(uint32_t* flags, const uint32_t* magnitudes, uint32_t width, uint32_t height,
              BandOrientation orientation, MqEncoder& mq)
      : flags_(flags),
        magnitudes_(magnitudes),
        width_(width),
        height_(height),
        stride_(width + 2),
        zeroCoding_(kNeighbourhoodContexts.context[orientation]),
        signCoding_(SignCodingContexts()),
        mq_(mq) {
    contexts_.Reset();
  }

  [[gnu::noinline]] double Significance(uint32_t plane) {
    MqEncoder mq = mq_;
    MqContexts cx = contexts_;
    double reduction = 0;
    ForEachColumn([&](uint32_t* f, const uint32_t* m, uint32_t rows) {
      uint32_t w = *f;
      // Nothing to code where no coefficient has a significant neighbour, or every one is significant.
      if (!(w & kSignificanceBits) || (w & kOwnSignificance) == kOwnSignificance) return;
#pragma GCC unroll 4
      for (uint32_t r = 0; r < rows; ++r) {
        const uint32_t n = Neighbourhood(w, r);
        // No row is visited yet: the cleanup pass before has forgotten the visits.
        if ((n & kNearSelf) || !(n & kNearNeighbours)) continue;
        const uint32_t bit = (m[r] >> plane) & 1;
        mq.EncodeUnpredictable(cx.state[zeroCoding_[n]], bit);
        if (bit) CodeSign(mq, cx, f, w, n, r, m[r], plane, reduction);
        w |= 1u << (kVisitedShift + r);
      }
      *f = w;
    });
    mq_ = mq;
    contexts_ = cx;
    return reduction;
  }

  [[gnu::noinline]] double Refinement(uint32_t plane) {
    MqEncoder mq = mq_;
    MqContexts cx = contexts_;
    double reduction = 0;
    ForEachColumn([&](uint32_t* f, const uint32_t* m, uint32_t rows) {
      uint32_t w = *f;
      // The rows significant before this bit-plane, with one jump per row to refine rather than a
      // hard-to-predict one for every row.
      uint32_t todo = OwnSignificance(w) & ~(w >> kVisitedShift) & ((1u << rows) - 1);
      if (todo == 0) return;
      for (; todo != 0; todo &= todo - 1) {
        const auto r = static_cast<uint32_t>(std::countr_zero(todo));
        mq.EncodeUnpredictable(cx.state[RefinementContext(w, Neighbourhood(w, r), r)], (m[r] >> plane) & 1);
        w |= 1u << (kRefinedShift + r);
        if (kMeasure) reduction += SquaredError(m[r], plane + 1) - SquaredError(m[r], plane);
      }
      *f = w;
    });
    mq_ = mq;
    contexts_ = cx;
    return reduction;
  }

  [[gnu::noinline]] double Cleanup(uint32_t plane) {
    MqEncoder mq = mq_;
    MqContexts cx = contexts_;
    double reduction = 0;
    ForEachColumn([&](uint32_t* f, const uint32_t* m, uint32_t rows) {
      uint32_t w = *f;
      uint32_t r = 0;
      if (rows == kStripeHeight) {
        // Every coefficient already significant or visited: only the visits are forgotten.
        if ((((w >> kVisitedShift) & 0xF) | OwnSignificance(w)) == 0xF) {
          *f = w & ~kVisitedBits;
          return;
        }
        // Run-length mode: four coefficients that are neither significant nor visited, without a
        // significant neighbour.
        if (!(w & (kVisitedBits | kSignificanceBits))) {
          const uint32_t bits = PlaneBits(m, plane);
          mq.Encode(cx.state[kRunLengthContext], bits != 0);
          if (bits == 0) return;
          r = static_cast<uint32_t>(std::countr_zero(bits));
          mq.Encode(cx.state[kUniformContext], r >> 1);
          mq.Encode(cx.state[kUniformContext], r & 1);
          CodeSign(mq, cx, f, w, Neighbourhood(w, r), r, m[r], plane, reduction);
          ++r;
        }
      }
#pragma GCC unroll 4
      for (; r < rows; ++r) {
        if ((w >> (kVisitedShift + r)) & 1) continue;
        const uint32_t n = Neighbourhood(w, r);
        if (n & kNearSelf) continue;
        const uint32_t bit = (m[r] >> plane) & 1;
        mq.EncodeUnpredictable(cx.state[zeroCoding_[n]], bit);
        if (bit) CodeSign(mq, cx, f, w, n, r, m[r], plane, reduction);
      }
      *f = w & ~kVisitedBits;
    });
    mq_ = mq;
    contexts_ = cx;
    return reduction;
  }

 private:
  // Calls `visit(word, its four magnitudes, rows)` for each stripe column in coding order.
  template <class Visit>
  [[gnu::always_inline]] void ForEachColumn(Visit&& visit) {
    const ptrdiff_t s = stride_;
    const uint32_t width = width_, fullStripes = height_ / kStripeHeight;
    uint32_t* stripe = flags_ + s + 1;
    const uint32_t* m = magnitudes_;
    for (uint32_t y = 0; y < fullStripes; ++y, stripe += s) {
      for (uint32_t x = 0; x < width; ++x, m += kStripeHeight) visit(stripe + x, m, kStripeHeight);
    }
    if (const uint32_t rows = height_ % kStripeHeight) {
      for (uint32_t x = 0; x < width; ++x, m += kStripeHeight) visit(stripe + x, m, rows);
    }
  }

  // Row r of the column at `f`, of neighbourhood `n`, has become significant: its sign is coded.
  [[gnu::always_inline]] void CodeSign(MqEncoder& mq, MqContexts& cx, uint32_t* f, uint32_t& w, uint32_t n,
                                       uint32_t r, uint32_t magnitude, uint32_t plane, double& reduction) {
    const uint32_t negative = (w >> (kSignShift + 1 + r)) & 1;
    const SignCoding sign = signCoding_[SignIndex(f, w, n, r)];
    mq.EncodeUnpredictable(cx.state[sign.context], negative ^ sign.flip);
    // The signs are in the words already.
    MarkSignificant(f, stride_, w, r, 0);
    if (kMeasure) reduction += SquaredMagnitude(magnitude) - SquaredError(magnitude, plane);
  }

  uint32_t* flags_;
  const uint32_t* magnitudes_;
  uint32_t width_;
  uint32_t height_;
  ptrdiff_t stride_;
  const uint8_t* zeroCoding_;
  const SignCoding* signCoding_;
  MqEncoder& mq_;
  MqContexts contexts_;
};

struct CodedPasses {
  Vector<CodedPass>& passes;
  const MqEncoder& mq;
  double distortion = 0;

  void End(double reduction) {
    distortion += reduction;
    passes.push_back({static_cast<uint32_t>(std::max(mq.emitted() + 3, 0)), distortion});
  }
};

template <bool kMeasure>
void CodePlanes(uint32_t* flags, const uint32_t* magnitudes, uint32_t width, uint32_t height,
                BandOrientation orientation, uint32_t planes, MqEncoder& mq, Vector<CodedPass>& passes) {
  PassEncoder<kMeasure> coder(flags, magnitudes, width, height, orientation, mq);
  CodedPasses coded{passes, mq};
  for (uint32_t plane = planes; plane-- > 0;) {
    if (plane != planes - 1) {
      coded.End(coder.Significance(plane));
      coded.End(coder.Refinement(plane));
    }
    coded.End(coder.Cleanup(plane));
  }
}

}  // namespace

uint32_t BlockEncoder::Encode(const int32_t* samples, ptrdiff_t stride, uint32_t width, uint32_t height,
                              BandOrientation orientation, bool measureDistortion) {
  passes_.clear();
  length_ = 0;
  const uint32_t stripes = (height + kStripeHeight - 1) / kStripeHeight;
  const ptrdiff_t s = ptrdiff_t{width} + 2;
  flags_.assign(size_t{width + 2} * (stripes + 2), 0);
  // The rows that the last stripe lacks read as zeros.
  magnitudes_.assign(size_t{width} * stripes * kStripeHeight, 0);
  uint32_t largest = 0;
  for (uint32_t y = 0; y < height; ++y) {
    const int32_t* row = samples + y * stride;
    const uint32_t r = y % kStripeHeight;
    uint32_t* magnitudes = magnitudes_.data() + size_t{y / kStripeHeight} * width * kStripeHeight + r;
    uint32_t* words = flags_.data() + (y / kStripeHeight + 1) * s + 1;
    // The sign of a coefficient, in its own column's word and as row 4 of the stripe above or row -1 of the
    // one below (rows 1 and 2 write their own bit twice), without jumps on the signs.
    uint32_t* const neighbours = r == 0 ? words - s : r == kStripeHeight - 1 ? words + s : words;
    const uint32_t ownBit = kSignShift + 1 + r;
    const uint32_t neighbourBit = r == 0 ? kSignShift + 5 : r == kStripeHeight - 1 ? kSignShift : ownBit;
    for (uint32_t x = 0; x < width; ++x) {
      const int32_t value = row[x];
      const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
      magnitudes[x * kStripeHeight] = magnitude;
      largest |= magnitude;
      const uint32_t negative = static_cast<uint32_t>(value) >> 31;
      words[x] |= negative << ownBit;
      neighbours[x] |= negative << neighbourBit;
    }
  }
  const uint32_t planes = static_cast<uint32_t>(std::bit_width(largest));
  if (planes == 0) return 0;

  MqEncoder mq;
  mq.Start(&coded_);
  if (measureDistortion) {
    CodePlanes<true>(flags_.data(), magnitudes_.data(), width, height, orientation, planes, mq, passes_);
  } else {
    CodePlanes<false>(flags_.data(), magnitudes_.data(), width, height, orientation, planes, mq, passes_);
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
