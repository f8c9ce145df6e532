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

class PassDecoder {
 public:
  PassDecoder(uint32_t* flags, uint32_t* magnitudes, uint32_t width, uint32_t height,
              BandOrientation orientation, uint32_t style)
      : flags_(flags),
        magnitudes_(magnitudes),
        width_(width),
        height_(height),
        stride_(width + 2),
        zeroCoding_(ZeroCodingContexts().context[orientation]),
        signCoding_(SignCodingContexts()),
        causal_((style & kStyleCausal) != 0) {
    contexts_.Reset();
  }

  void ResetContexts() { contexts_.Reset(); }
  MqDecoder& mq() { return mq_; }
  RawDecoder& raw() { return raw_; }

  template <bool kRaw>
  void Significance(uint32_t plane) {
    const uint32_t bit = 1u << plane;
    ForEachStripeColumn([&](uint32_t x, uint32_t y0, uint32_t rows) {
      for (uint32_t y = y0; y < y0 + rows; ++y) {
        uint32_t& f = flag(x, y);
        const uint32_t n = Neighbours(f, y - y0);
        if ((f & (kSignificant | kVisited)) || !(n & kNeighbourSignificance)) continue;
        const uint32_t value = kRaw ? raw_.Decode() : mq_.Decode(contexts_.state[zeroCoding_[n & 0xFF]]);
        if (value) {
          magnitudes_[y * width_ + x] |= bit;
          DecodeSign<kRaw>(x, y, f, n);
        }
        f |= kVisited;
      }
    });
  }

  template <bool kRaw>
  void Refinement(uint32_t plane) {
    const uint32_t bit = 1u << plane;
    ForEachStripeColumn([&](uint32_t x, uint32_t y0, uint32_t rows) {
      for (uint32_t y = y0; y < y0 + rows; ++y) {
        uint32_t& f = flag(x, y);
        if ((f & (kSignificant | kVisited)) != kSignificant) continue;
        const uint32_t n = Neighbours(f, y - y0);
        const uint32_t value =
            kRaw ? raw_.Decode() : mq_.Decode(contexts_.state[RefinementContext((f & ~0xFFu) | (n & 0xFF))]);
        if (value) magnitudes_[y * width_ + x] |= bit;
        f |= kRefined;
      }
    });
  }

  void Cleanup(uint32_t plane) {
    const uint32_t bit = 1u << plane;
    ForEachStripeColumn([&](uint32_t x, uint32_t y0, uint32_t rows) {
      uint32_t y = y0;
      if (rows == kStripeHeight) {
        constexpr uint32_t kBusy = kSignificant | kVisited | kNeighbourSignificance;
        const uint32_t f3 = causal_ ? flag(x, y0 + 3) & ~kBelow : flag(x, y0 + 3);
        if (!((flag(x, y0) | flag(x, y0 + 1) | flag(x, y0 + 2) | f3) & kBusy)) {
          if (!mq_.Decode(contexts_.state[kRunLengthContext])) return;
          uint32_t first = mq_.Decode(contexts_.state[kUniformContext]) << 1;
          first |= mq_.Decode(contexts_.state[kUniformContext]);
          y = y0 + first;
          uint32_t& f = flag(x, y);
          magnitudes_[y * width_ + x] |= bit;
          DecodeSign<false>(x, y, f, Neighbours(f, first));
          f &= ~kVisited;
          ++y;
        }
      }
      for (; y < y0 + rows; ++y) {
        uint32_t& f = flag(x, y);
        if (!(f & (kSignificant | kVisited))) {
          const uint32_t n = Neighbours(f, y - y0);
          if (mq_.Decode(contexts_.state[zeroCoding_[n & 0xFF]])) {
            magnitudes_[y * width_ + x] |= bit;
            DecodeSign<false>(x, y, f, n);
          }
        }
        f &= ~kVisited;
      }
    });
  }

  void SegmentationSymbols() {
    for (int i = 0; i < 4; ++i) mq_.Decode(contexts_.state[kUniformContext]);
  }

 private:
  uint32_t& flag(uint32_t x, uint32_t y) { return flags_[(y + 1) * stride_ + x + 1]; }

  // The coefficient's flags as its contexts see them.
  uint32_t Neighbours(uint32_t f, uint32_t rowInStripe) const {
    return causal_ && rowInStripe == kStripeHeight - 1 ? f & ~kBelow : f;
  }

  template <class Visit>
  void ForEachStripeColumn(Visit visit) {
    for (uint32_t y0 = 0; y0 < height_; y0 += kStripeHeight) {
      const uint32_t rows = std::min(kStripeHeight, height_ - y0);
      for (uint32_t x = 0; x < width_; ++x) visit(x, y0, rows);
    }
  }

  template <bool kRaw>
  void DecodeSign(uint32_t x, uint32_t y, uint32_t& f, uint32_t n) {
    bool negative;
    if (kRaw) {
      negative = raw_.Decode() != 0;
    } else {
      const SignCoding sc = signCoding_[SignCodingIndex(n)];
      negative = (mq_.Decode(contexts_.state[sc.context]) ^ sc.flip) != 0;
    }
    f |= kSignificant | (negative ? kNegative : 0);
    uint32_t* centre = &flag(x, y);
    const ptrdiff_t s = stride_;
    centre[-s] |= kSigS | (negative ? kNegS : 0);
    centre[s] |= kSigN | (negative ? kNegN : 0);
    centre[-1] |= kSigE | (negative ? kNegE : 0);
    centre[1] |= kSigW | (negative ? kNegW : 0);
    centre[-s - 1] |= kSigSE;
    centre[-s + 1] |= kSigSW;
    centre[s - 1] |= kSigNE;
    centre[s + 1] |= kSigNW;
  }

  uint32_t* flags_;
  uint32_t* magnitudes_;
  uint32_t width_;
  uint32_t height_;
  ptrdiff_t stride_;
  const uint8_t* zeroCoding_;
  const SignCoding* signCoding_;
  bool causal_;
  MqContexts contexts_;
  MqDecoder mq_;
  RawDecoder raw_;
};

}  // namespace

void BlockDecoder::Decode(const BlockToDecode& block, int32_t* out, ptrdiff_t stride) {
  const uint32_t width = block.width, height = block.height;
  flags_.assign(size_t{width + 2} * (height + 2), 0);
  magnitudes_.assign(size_t{width} * height, 0);
  PassDecoder coder(flags_.data(), magnitudes_.data(), width, height, block.orientation, block.style);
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
        raw ? coder.Significance<true>(plane) : coder.Significance<false>(plane);
        break;
      case kRefinementPass:
        raw ? coder.Refinement<true>(plane) : coder.Refinement<false>(plane);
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
