#include "jpeg2000/block_decoder.h"

#include <algorithm>
#include <cstring>

#include "jpeg2000/mq_decoder.h"

namespace qz::jp2 {
namespace {

constexpr uint32_t kStripeHeight = 4;
// The neighbours in the stripe below, which the vertically causal mode leaves out.
constexpr uint32_t kBelow = kSigS | kSigSW | kSigSE | kNegS;

enum PassKind { kSignificancePass, kRefinementPass, kCleanupPass };

// Whether the cleanup pass has nothing to code for a coefficient: it is significant or was visited.
inline uint32_t Done(uint32_t f) {
  static_assert(kVisited == kSignificant << 2);
  return (f | f >> 2) & kSignificant;
}

// Tells the neighbours of a coefficient that has just become significant.
[[gnu::always_inline]] inline void MarkSignificant(uint32_t* f, ptrdiff_t s, bool negative) {
  f[0] |= kSignificant | (negative ? kNegative : 0);
  f[-s] |= kSigS | (negative ? kNegS : 0);
  f[s] |= kSigN | (negative ? kNegN : 0);
  f[-1] |= kSigE | (negative ? kNegE : 0);
  f[1] |= kSigW | (negative ? kNegW : 0);
  f[-s - 1] |= kSigSE;
  f[-s + 1] |= kSigSW;
  f[s - 1] |= kSigNE;
  f[s + 1] |= kSigNW;
}

// The passes over one code-block. Each pass works on local copies of the coder state, so that the stores
// to the flag words cannot be taken to change it. `kCausal`: the vertically causal mode.
template <bool kCausal>
class PassDecoder {
 public:
  PassDecoder(uint32_t* flags, uint32_t* magnitudes, uint32_t width, uint32_t height,
              BandOrientation orientation)
      : flags_(flags),
        magnitudes_(magnitudes),
        width_(width),
        height_(height),
        stride_(width + 2),
        zeroCoding_(ZeroCodingContexts().context[orientation]),
        signCoding_(SignCodingContexts()) {
    contexts_.Reset();
  }

  void ResetContexts() { contexts_.Reset(); }
  MqDecoder& mq() { return mq_; }
  RawDecoder& raw() { return raw_; }

  template <bool kRaw>
  void Significance(uint32_t plane) {
    MqDecoder mq = mq_;
    RawDecoder raw = raw_;
    MqDecoderContexts cx = contexts_;
    const ptrdiff_t s = stride_;
    const uint32_t width = width_, height = height_, bit = 1u << plane;
    const uint8_t* const zc = zeroCoding_;
    const SignCoding* const sc = signCoding_;
    for (uint32_t y0 = 0; y0 < height; y0 += kStripeHeight) {
      const uint32_t rows = std::min(kStripeHeight, height - y0);
      uint32_t* column = flags_ + (y0 + 1) * s + 1;
      uint32_t* magnitudes = magnitudes_ + size_t{y0} * width;
      for (uint32_t x = 0; x < width; ++x, ++column, ++magnitudes) {
        if (rows == kStripeHeight) {
          const uint32_t any = column[0] | column[s] | column[2 * s] | column[3 * s];
          const uint32_t all = column[0] & column[s] & column[2 * s] & column[3 * s];
          // Nothing to code where no coefficient has a significant neighbour, or every one is significant.
          if (!(any & kNeighbourSignificance) || (all & kSignificant)) continue;
        }
        uint32_t* f = column;
        for (uint32_t r = 0; r < rows; ++r, f += s) {
          const uint32_t n = kCausal && r == kStripeHeight - 1 ? *f & ~kBelow : *f;
          if ((n & (kSignificant | kVisited)) || !(n & kNeighbourSignificance)) continue;
          const uint32_t value = kRaw ? raw.Decode() : mq.Decode(cx.state[zc[n & 0xFF]]);
          if (value) {
            magnitudes[r * width] |= bit;
            bool negative;
            if (kRaw) {
              negative = raw.Decode() != 0;
            } else {
              const SignCoding sign = sc[SignCodingIndex(n)];
              negative = (mq.Decode(cx.state[sign.context]) ^ sign.flip) != 0;
            }
            MarkSignificant(f, s, negative);
          }
          *f |= kVisited;
        }
      }
    }
    mq_ = mq;
    raw_ = raw;
    contexts_ = cx;
  }

  template <bool kRaw>
  void Refinement(uint32_t plane) {
    MqDecoder mq = mq_;
    RawDecoder raw = raw_;
    MqDecoderContexts cx = contexts_;
    const ptrdiff_t s = stride_;
    const uint32_t width = width_, height = height_;
    for (uint32_t y0 = 0; y0 < height; y0 += kStripeHeight) {
      const uint32_t rows = std::min(kStripeHeight, height - y0);
      uint32_t* column = flags_ + (y0 + 1) * s + 1;
      uint32_t* magnitudes = magnitudes_ + size_t{y0} * width;
      for (uint32_t x = 0; x < width; ++x, ++column, ++magnitudes) {
        if (rows == kStripeHeight &&
            !((column[0] | column[s] | column[2 * s] | column[3 * s]) & kSignificant)) {
          continue;
        }
        uint32_t* f = column;
        for (uint32_t r = 0; r < rows; ++r, f += s) {
          if ((*f & (kSignificant | kVisited)) != kSignificant) continue;
          const uint32_t n = kCausal && r == kStripeHeight - 1 ? *f & ~kBelow : *f;
          const uint32_t value =
              kRaw ? raw.Decode()
                   : mq.Decode(cx.state[(n & kRefined) ? 16 : 14 + ((n & kNeighbourSignificance) != 0)]);
          magnitudes[r * width] |= value << plane;
          *f |= kRefined;
        }
      }
    }
    mq_ = mq;
    raw_ = raw;
    contexts_ = cx;
  }

  void Cleanup(uint32_t plane) {
    MqDecoder mq = mq_;
    MqDecoderContexts cx = contexts_;
    const ptrdiff_t s = stride_;
    const uint32_t width = width_, height = height_, bit = 1u << plane;
    const uint8_t* const zc = zeroCoding_;
    const SignCoding* const sc = signCoding_;
    auto decodeSign = [&](uint32_t* f, uint32_t n) {
      const SignCoding sign = sc[SignCodingIndex(n)];
      MarkSignificant(f, s, (mq.Decode(cx.state[sign.context]) ^ sign.flip) != 0);
    };
    for (uint32_t y0 = 0; y0 < height; y0 += kStripeHeight) {
      const uint32_t rows = std::min(kStripeHeight, height - y0);
      uint32_t* column = flags_ + (y0 + 1) * s + 1;
      uint32_t* magnitudes = magnitudes_ + size_t{y0} * width;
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
          const uint32_t last = kCausal ? column[3 * s] & ~kBelow : column[3 * s];
          if (!((column[0] | column[s] | column[2 * s] | last) & kBusy)) {
            if (!mq.Decode(cx.state[kRunLengthContext])) continue;
            r = mq.Decode(cx.state[kUniformContext]) << 1;
            r |= mq.Decode(cx.state[kUniformContext]);
            uint32_t* f = column + r * s;
            magnitudes[r * width] |= bit;
            decodeSign(f, kCausal && r == kStripeHeight - 1 ? *f & ~kBelow : *f);
            ++r;
          }
        }
        for (uint32_t* f = column + r * s; r < rows; ++r, f += s) {
          if (!(*f & (kSignificant | kVisited))) {
            const uint32_t n = kCausal && r == kStripeHeight - 1 ? *f & ~kBelow : *f;
            if (mq.Decode(cx.state[zc[n & 0xFF]])) {
              magnitudes[r * width] |= bit;
              decodeSign(f, n);
            }
          }
          *f &= ~kVisited;
        }
      }
    }
    mq_ = mq;
    contexts_ = cx;
  }

  void SegmentationSymbols() {
    for (int i = 0; i < 4; ++i) mq_.Decode(contexts_.state[kUniformContext]);
  }

 private:
  uint32_t* flags_;
  uint32_t* magnitudes_;
  uint32_t width_;
  uint32_t height_;
  ptrdiff_t stride_;
  const uint8_t* zeroCoding_;
  const SignCoding* signCoding_;
  MqDecoderContexts contexts_;
  MqDecoder mq_;
  RawDecoder raw_;
};

}  // namespace

namespace {

template <bool kCausal>
void RunPasses(const BlockToDecode& block, uint32_t* flags, uint32_t* magnitudes) {
  PassDecoder<kCausal> coder(flags, magnitudes, block.width, block.height, block.orientation);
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
  flags_.assign(size_t{width + 2} * (height + 2), 0);
  magnitudes_.assign(size_t{width} * height, 0);
  if (block.style & kStyleCausal) {
    RunPasses<true>(block, flags_.data(), magnitudes_.data());
  } else {
    RunPasses<false>(block, flags_.data(), magnitudes_.data());
  }
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t* m = magnitudes_.data() + size_t{y} * width;
    const uint32_t* f = flags_.data() + size_t{y + 1} * (width + 2) + 1;
    int32_t* row = out + y * stride;
    for (uint32_t x = 0; x < width; ++x) {
      const int32_t v = static_cast<int32_t>(m[x]);
      row[x] = (f[x] & kNegative) ? -v : v;
    }
  }
}

}  // namespace qz::jp2
