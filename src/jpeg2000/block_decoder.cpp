#include "jpeg2000/block_decoder.h"

#include <algorithm>
#include <cstring>

#include "jpeg2000/mq_decoder.h"
#include "jpeg2000/stripe_columns.h"

namespace qz::jp2 {
namespace {

enum PassKind { kSignificancePass, kRefinementPass, kCleanupPass };

// The passes over one code-block. Each pass is a function of its own and works on local copies of the coder
// state, so that the coder's registers stay in registers and the stores to the flag words and samples
// cannot be taken to change them. Symbols are decoded without jumps that depend on them, except in the
// run-length contexts, whose symbols are mostly predictable. `kCausal`: the vertically causal mode, in
// which a stripe's last row does not see the stripe below.
template <bool kCausal>
class PassDecoder {
 public:
  PassDecoder(uint32_t* flags, int32_t* out, ptrdiff_t outStride, uint32_t width, uint32_t height,
              BandOrientation orientation)
      : flags_(flags),
        out_(out),
        outStride_(outStride),
        width_(width),
        height_(height),
        stride_(width + 2),
        zeroCoding_(kNeighbourhoodContexts.context[orientation]),
        signCoding_(SignCodingContexts()) {
    contexts_.Reset();
  }

  void ResetContexts() { contexts_.Reset(); }
  MqDecoder& mq() { return mq_; }
  RawDecoder& raw() { return raw_; }

  template <bool kRaw>
  [[gnu::noinline]] void Significance(uint32_t plane) {
    MqDecoder mq = mq_;
    RawDecoder raw = raw_;
    MqContexts cx = contexts_;
    const uint32_t bit = 1u << plane;
    ForEachColumn([&](uint32_t* f, int32_t* out, uint32_t rows) {
      uint32_t w = *f;
      // Nothing to code where no coefficient has a significant neighbour, or every one is significant.
      if (!(w & kSignificanceBits) || (w & kOwnSignificance) == kOwnSignificance) return;
#pragma GCC unroll 4
      for (uint32_t r = 0; r < rows; ++r) {
        const uint32_t n = Neighbourhood(w, r);
        // No row is visited yet: the cleanup pass before has forgotten the visits.
        if ((n & kNearSelf) || !(n & kNearNeighbours)) continue;
        const uint32_t value = kRaw ? raw.Decode() : mq.DecodeUnpredictable(cx.state[zeroCoding_[n]]);
        if (value) {
          uint32_t negative;
          if (kRaw) {
            negative = raw.Decode();
          } else {
            const SignCoding sign = signCoding_[SignIndex(f, w, n, r)];
            negative = mq.DecodeUnpredictable(cx.state[sign.context]) ^ sign.flip;
          }
          out[r * outStride_] = static_cast<int32_t>(negative ? 0u - bit : bit);
          MarkSignificant(f, stride_, w, r, negative);
        }
        w |= 1u << (kVisitedShift + r);
      }
      *f = w;
    });
    mq_ = mq;
    raw_ = raw;
    contexts_ = cx;
  }

  template <bool kRaw>
  [[gnu::noinline]] void Refinement(uint32_t plane) {
    MqDecoder mq = mq_;
    RawDecoder raw = raw_;
    MqContexts cx = contexts_;
    ForEachColumn([&](uint32_t* f, int32_t* out, uint32_t rows) {
      uint32_t w = *f;
      // The rows significant before this bit-plane, with one jump per row to refine rather than a
      // hard-to-predict one for every row.
      for (uint32_t todo = OwnSignificance(w) & ~(w >> kVisitedShift) & ((1u << rows) - 1); todo != 0;
           todo &= todo - 1) {
        const auto r = static_cast<uint32_t>(__builtin_ctz(todo));
        const uint32_t context = RefinementContext(w, Neighbourhood(w, r), r);
        const uint32_t value = kRaw ? raw.Decode() : mq.DecodeUnpredictable(cx.state[context]);
        const uint32_t delta = value << plane;
        const uint32_t negative = (w >> (kSignShift + 1 + r)) & 1;
        int32_t& sample = out[r * outStride_];
        sample = static_cast<int32_t>(uint32_t(sample) + (negative ? 0u - delta : delta));
        w |= 1u << (kRefinedShift + r);
      }
      *f = w;
    });
    mq_ = mq;
    raw_ = raw;
    contexts_ = cx;
  }

  [[gnu::noinline]] void Cleanup(uint32_t plane) {
    MqDecoder mq = mq_;
    MqContexts cx = contexts_;
    const uint32_t bit = 1u << plane;
    ForEachColumn([&](uint32_t* f, int32_t* out, uint32_t rows) {
      uint32_t w = *f;
      auto becomeSignificant = [&](uint32_t r, uint32_t n) {
        const SignCoding sign = signCoding_[SignIndex(f, w, n, r)];
        const uint32_t negative = mq.DecodeUnpredictable(cx.state[sign.context]) ^ sign.flip;
        out[r * outStride_] = static_cast<int32_t>(negative ? 0u - bit : bit);
        MarkSignificant(f, stride_, w, r, negative);
      };
      uint32_t r = 0;
      if (rows == kStripeHeight) {
        // Every coefficient already significant or visited: only the visits are forgotten.
        if ((((w >> kVisitedShift) & 0xF) | OwnSignificance(w)) == 0xF) {
          *f = w & ~kVisitedBits;
          return;
        }
        // Run-length mode: four coefficients that are neither significant nor visited, without a
        // significant neighbour.
        if (!(w & (kVisitedBits | (kSignificanceBits & ~(kCausal ? kRowBelowStripe : 0))))) {
          if (!mq.Decode(cx.state[kRunLengthContext])) return;
          r = mq.Decode(cx.state[kUniformContext]) << 1;
          r |= mq.Decode(cx.state[kUniformContext]);
          becomeSignificant(r, Neighbourhood(w, r));
          ++r;
        }
      }
#pragma GCC unroll 4
      for (; r < rows; ++r) {
        if ((w >> (kVisitedShift + r)) & 1) continue;
        const uint32_t n = Neighbourhood(w, r);
        if (n & kNearSelf) continue;
        if (mq.DecodeUnpredictable(cx.state[zeroCoding_[n]])) becomeSignificant(r, n);
      }
      *f = w & ~kVisitedBits;
    });
    mq_ = mq;
    contexts_ = cx;
  }

  void SegmentationSymbols() {
    for (int i = 0; i < 4; ++i) mq_.Decode(contexts_.state[kUniformContext]);
  }

 private:
  // Calls `visit(word, first sample, rows)` for each stripe column in coding order.
  template <class Visit>
  [[gnu::always_inline]] void ForEachColumn(Visit&& visit) {
    const ptrdiff_t s = stride_;
    const uint32_t width = width_, fullStripes = height_ / kStripeHeight;
    uint32_t* stripe = flags_ + s + 1;
    int32_t* out = out_;
    for (uint32_t y = 0; y < fullStripes; ++y, stripe += s, out += kStripeHeight * outStride_) {
      for (uint32_t x = 0; x < width; ++x) visit(stripe + x, out + x, kStripeHeight);
    }
    if (const uint32_t rows = height_ % kStripeHeight) {
      for (uint32_t x = 0; x < width; ++x) visit(stripe + x, out + x, rows);
    }
  }

  // In the vertically causal mode, the last row of a stripe does not see the stripe below.
  [[gnu::always_inline]] static uint32_t Neighbourhood(uint32_t w, uint32_t r) {
    const uint32_t n = jp2::Neighbourhood(w, r);
    return kCausal && r == kStripeHeight - 1 ? n & ~kNearSouth : n;
  }

  uint32_t* flags_;
  int32_t* out_;
  ptrdiff_t outStride_;
  uint32_t width_;
  uint32_t height_;
  ptrdiff_t stride_;
  const uint8_t* zeroCoding_;
  const SignCoding* signCoding_;
  MqContexts contexts_;
  MqDecoder mq_;
  RawDecoder raw_;
};

template <bool kCausal>
void RunPasses(const BlockToDecode& block, uint32_t* flags, int32_t* out, ptrdiff_t stride) {
  PassDecoder<kCausal> coder(flags, out, stride, block.width, block.height, block.orientation);
  const bool bypass = (block.style & kStyleBypass) != 0;

  size_t segment = 0;
  uint32_t segmentPassesLeft = 0;
  uint32_t offset = 0;
  uint32_t pass = 0;
  uint32_t plane = block.planes - 1;
  PassKind kind = kCleanupPass;
  while (pass < block.passes) {
    const bool raw = bypass && pass >= 10 && kind != kCleanupPass;
    if (segmentPassesLeft == 0) {
      if (segment >= block.segments.size()) break;
      const CodewordSegment& s = block.segments[segment++];
      const uint32_t length = std::min<uint32_t>(s.length, static_cast<uint32_t>(block.data.size()) - offset);
      const uint8_t* bytes = block.data.data() + offset;
      offset += length;
      segmentPassesLeft = s.passes;
      if (raw) {
        coder.raw().Start(bytes, length);
      } else {
        coder.mq().Start(bytes, length);
      }
    }
    switch (kind) {
      case kSignificancePass:
        raw ? coder.template Significance<true>(plane) : coder.template Significance<false>(plane);
        break;
      case kRefinementPass:
        raw ? coder.template Refinement<true>(plane) : coder.template Refinement<false>(plane);
        break;
      case kCleanupPass:
        coder.Cleanup(plane);
        if (block.style & kStyleSegmentation) coder.SegmentationSymbols();
        break;
    }
    if (block.style & kStyleReset) coder.ResetContexts();
    --segmentPassesLeft;
    ++pass;
    if (kind == kCleanupPass) {
      if (plane == 0) break;
      --plane;
      kind = kSignificancePass;
    } else {
      kind = kind == kSignificancePass ? kRefinementPass : kCleanupPass;
    }
  }
}

}  // namespace

void BlockDecoder::Decode(const BlockToDecode& block, int32_t* out, ptrdiff_t stride) {
  const uint32_t width = block.width, height = block.height;
  // A stripe of words above and below the block, and a word left and right of each stripe.
  flags_.assign(size_t{width + 2} * ((height + kStripeHeight - 1) / kStripeHeight + 2), 0);
  for (uint32_t y = 0; y < height; ++y) std::memset(out + y * stride, 0, width * sizeof(int32_t));
  if (block.style & kStyleCausal) {
    RunPasses<true>(block, flags_.data(), out, stride);
  } else {
    RunPasses<false>(block, flags_.data(), out, stride);
  }
}

}  // namespace qz::jp2
