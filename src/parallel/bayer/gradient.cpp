// The gradient drivers: the two top and two bottom rows are bilinear, on the calling thread; the rows
// between run in pieces, each with a ring of gradient terms for three rows.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/memory.h"
#include "parallel/bayer/bayer_params.h"
#include "parallel/bayer/bilinear_rows.h"
#include "parallel/bayer/gradient_rules.h"
#include "parallel/bayer/gradient_vectors.h"
#include "parallel/row_loop.h"

namespace qz {
namespace {

// The output stages of 8-bit samples.
struct GradientFinish8 {
  ChannelFactors factors;

  // The channel times its factor, limited to 255. On SSE2 the vector rules lose the product's lowest bit.
  template <bool kVector>
  uint8_t Channel(int32_t value, int channel, RowRules rules) const {
    // A negative difference can pull the value below 0, so it is raised to 0 before the cast;
    // otherwise it would wrap to a huge unsigned number.
    uint32_t v = static_cast<uint32_t>(std::max(value, 0));
    const uint32_t factor = factors.byChannel[channel];
    if (!kVector) {
      v = v * factor >> 10;
    } else if (factor != 1024) {
      // With v = 101 and a factor of 1536 (a gain of 1.5) the product is 155136: shifted by 10 it
      // gives 151, shifted by 11 and doubled it gives 150. A factor of 1024 skips this step, so
      // odd values survive it even on SSE2.
      v = rules == RowRules::kVectorSse2 ? (v * factor >> 11) << 1 : v * factor >> 10;
    }
    return static_cast<uint8_t>(std::min(v, 255U));
  }
};

// The output stages of 16-bit samples.
struct GradientFinish16 {
  ChannelFactors factors;
  float singleGains[3];  // by channel; only the vector rules use them
  // Set by MakeFinish from the gains of all three channels, not from this channel's gain alone.
  bool multiplied[3];    // whether the vector rules multiply the channel
  Output16 output;
  uint32_t shift;

  template <bool kVector>
  uint32_t Channel(int32_t value, int channel, RowRules rules) const {
    // Negative values become 0 first. The shift is done in 64 bits, so an interpolated value above
    // the sample range keeps its high bits until Narrow16 limits it.
    const int64_t scaled = int64_t{std::max(value, 0)} << shift;
    if (!kVector) {
      const int64_t balanced = scaled * factors.byChannel[channel] >> 10;
      return OutputValue(output, Narrow16(RowRules::kScalar, balanced), shift);
    }
    int64_t v = scaled;
    // The scalar and vector rules differ here by more than rounding. For a scaled value of 16000
    // and a gain of 1.1, the scalar rules use the factor 1126 and get 17593, while this product
    // rounds to 17600.
    if (multiplied[channel]) v = std::lrintf(static_cast<float>(v) * singleGains[channel]);
    return OutputValue(output, Narrow16(rules, v), shift);
  }
};

template <class Sample>
struct GradientTraits {
  using Term = std::conditional_t<sizeof(Sample) == 1, uint16_t, uint32_t>;
  using Finish = std::conditional_t<sizeof(Sample) == 1, GradientFinish8, GradientFinish16>;
};

// Decodes one image. The decoder itself stays constant while the pieces run; each piece has its
// own ring and output stage and writes only its own rows.
template <class Sample, class Channel>
class GradientDecoder {
 public:
  using Term = typename GradientTraits<Sample>::Term;

  explicit GradientDecoder(const BayerParams& params)
      : params_(params), bilinear_(BilinearSetup<Sample>::Of(params)), n_(params.width - 2) {}

  // The bottom rows are written even if a piece failed, and the loop's status is returned
  // afterwards. With a height of 8 the loop covers rows 2 to 5; with a height of 4 it is empty and
  // the four bilinear calls make the whole image.
  int32_t Run() const {
    const size_t h = params_.height;
    bilinear_.template Row<Channel>(params_, 0);
    bilinear_.template Row<Channel>(params_, 1);
    const SchedulerScope scope;
    const int32_t status =
        scope.ForRows<size_t>(2, h - 2, [this](size_t first, size_t last) { Rows(first, last); });
    bilinear_.template Row<Channel>(params_, h - 2);
    bilinear_.template Row<Channel>(params_, h - 1);
    return status;
  }

 private:
  const Sample* SourceRow(size_t y) const {
    return static_cast<const Sample*>(params_.source) + y * params_.sourceLineWidth;
  }
  // Slot k of the ring, for k from 0 to 2: kGradientTerms runs of n_ entries each, back to back.
  TermRow<Term> Slot(Term* ring, size_t k) const { return {ring + kGradientTerms * k * n_, n_}; }
  void Terms(size_t y, const TermRow<Term>& terms) const {
    const Sample* first = SourceRow(y) + 1;
    const auto stride = static_cast<ptrdiff_t>(params_.sourceLineWidth);
    // The terms are exact integers, the same on every path. The vectors leave the last few entries of each
    // parity.
    size_t done[2] = {0, 1};
    // done[p] is the next entry to compute of parity p. The vectors move both forward, and the
    // plain loop below goes on from there in steps of 2. Under the other rules it starts at 0 and
    // 1 and computes every entry.
    if (params_.rules == RowRules::kVectorSse41) VectorGradientTerms(first, stride, terms, done);
    for (int parity = 0; parity < 2; ++parity)
      ComputeGradientTerms(first, stride, terms, done[parity], n_, 2);
  }

  // The output stage, made in the piece: the single-precision gains follow the caller's rounding.
  typename GradientTraits<Sample>::Finish MakeFinish() const {
    const ChannelFactors factors = ChannelFactors::Of(params_);
    if constexpr (sizeof(Sample) == 1) {
      return {factors};
    } else {
      const double gains[3] = {params_.blueGain, params_.greenGain, params_.redGain};
      GradientFinish16 finish{factors, {}, {}, bilinear_.output, params_.shift};
      for (int i = 0; i < 3; ++i) {
        finish.singleGains[i] = static_cast<float>(gains[i]);
        // Unit() looks at the fixed-point factors. A gain of 1.0002 also gives 1024, so if all
        // three factors are 1024 nothing is multiplied; once another channel's factor differs,
        // this channel is multiplied by its 1.0002 too.
        finish.multiplied[i] = !factors.Unit() && gains[i] != 1.0;
      }
      return finish;
    }
  }

  void Rows(size_t first, size_t last) const {
    const auto ring = AllocateBlock<Term>(3 * kGradientTerms * n_);
    const auto finish = MakeFinish();
    // The rows must run in ascending order with i counting from 0, because Row reuses the terms
    // that the rows before it left in the ring.
    for (size_t i = 0; first + i < last; ++i) Row(first + i, i, ring.get(), finish);
  }

  // Columns [first, last) of row y, one pixel at a time. The slots hold the terms of rows y - 1, y
  // and y + 1, in that order.
  template <bool kVector>
  void Interpolate(size_t y, size_t first, size_t last, const TermRow<const Term> (&slots)[3],
                   const typename GradientTraits<Sample>::Finish& finish) const {
    const ptrdiff_t stride = params_.sourceLineWidth;
    const RowPhase phase = RowPhase::OfRow(params_.pattern, y);
    const Sample* row = SourceRow(y);
    auto* destination = static_cast<Channel*>(params_.destination) + 4 * y * params_.destinationLineWidth;
    for (size_t x = first; x < last; ++x) {
      const bool green = phase.GreenAt(x);
      // Entry x - 1 belongs to column x, since the terms start at column 1.
      const GradientDifferences differences =
          GradientPixel(row + x, stride, slots[0], slots[1], slots[2], x - 1, green);
      auto round = [kept = differences.kept](int32_t difference) {
        return kVector ? VectorGradientRound(difference, kept) : ScalarGradientRound(difference, kept);
      };
      const int32_t centre = row[x];
      // Each missing colour is the centre sample plus a rounded difference. `second` always gives
      // the other colour; `first` gives the row's own colour at a green pixel and green at a
      // colour pixel. The sums may leave the sample range, which the output stage corrects.
      int32_t own = centre, middle = centre, other = centre + round(differences.second);
      (green ? own : middle) += round(differences.first);
      int32_t channels[3];
      channels[1 + phase.direction] = own;
      channels[1] = middle;
      channels[1 - phase.direction] = other;
      Channel* pixel = destination + 4 * x;
      for (int i = 0; i < 3; ++i)
        pixel[i] = static_cast<Channel>(finish.template Channel<kVector>(channels[i], i, params_.rules));
      pixel[3] = 0;
    }
  }

  // Whole vectors from `first`, a colour column; returns the first column not done.
  size_t VectorPairs(size_t y, const TermRow<const Term> (&slots)[3],
                     const typename GradientTraits<Sample>::Finish& finish, Channel* destination,
                     size_t first) const {
    GradientVectorRow<Sample, Term> r{};
    // rows[2] is row y itself. The two rows needed on either side are why y runs only from 2 to h
    // - 3.
    for (int dy = 0; dy < 5; ++dy) r.rows[dy] = SourceRow(y + dy - 2);
    for (int k = 0; k < 3; ++k) r.slots[k] = slots[k];
    r.direction = RowPhase::OfRow(params_.pattern, y).direction;
    r.unitGains = finish.factors.Unit();
    for (int i = 0; i < 3; ++i) r.factors[i] = finish.factors.byChannel[i];
    if constexpr (sizeof(Sample) == 2) {
      for (int i = 0; i < 3; ++i) r.gains[i] = finish.singleGains[i], r.multiplied[i] = finish.multiplied[i];
      r.shift = finish.shift;
      r.output = finish.output;
    }
    return VectorGradientPairs(r, destination, first, params_.width - 2);
  }

  // Row y, the i-th of its piece.
  void Row(size_t y, size_t i, Term* ring, const typename GradientTraits<Sample>::Finish& finish) const {
    const size_t w = params_.width;
    // Only the first row of a piece has no terms left by a row before it, so it computes those of
    // y - 1 and y as well.
    if (i == 0) {
      Terms(y - 1, Slot(ring, 0));
      Terms(y, Slot(ring, 1));
    }
    // The new terms replace those of row y - 2, the oldest. For i = 1 they go into slot 0, and
    // slots 1, 2, 0 then hold rows y - 1, y, y + 1.
    Terms(y + 1, Slot(ring, (i + 2) % 3));
    const TermRow<const Term> slots[3] = {Slot(ring, i % 3), Slot(ring, (i + 1) % 3),
                                          Slot(ring, (i + 2) % 3)};

    const auto rows = SourceRows<Sample>::At(params_, y);
    auto* destination = static_cast<Channel*>(params_.destination) + 4 * y * params_.destinationLineWidth;
    const RowPhase phase = RowPhase::OfRow(params_.pattern, y);
    // The two columns at each end are bilinear. Columns 2 to w - 3 use entries 1 to n_ - 2, so the
    // entries on both sides of a pixel's own still lie within the slot.
    bilinear_.template Run<false>(rows, destination, 0, 2, w, phase);
    if (params_.rules == RowRules::kScalar) {
      Interpolate<false>(y, 2, w - 2, slots, finish);
    } else {
      // Column 2 follows the scalar rules when it holds a green sample.
      const size_t lead = phase.GreenAt(2) ? 3 : 2;
      Interpolate<false>(y, 2, lead, slots, finish);
      // Without SSE4.1 `done` stays at `lead`, and the plain form of the vector rules does all the
      // remaining columns.
      size_t done = lead;
      if (params_.rules == RowRules::kVectorSse41) done = VectorPairs(y, slots, finish, destination, lead);
      Interpolate<true>(y, done, w - 2, slots, finish);
    }
    bilinear_.template Run<false>(rows, destination, w - 2, w, w, phase);
  }

  // Held by reference, so the request must outlive the decoder.
  const BayerParams& params_;
  BilinearSetup<Sample> bilinear_;
  // Entries in a run of terms, one for each of the columns 1 to width - 2.
  size_t n_;
};

}  // namespace

int32_t RunBayerVNG8Bit(const BayerParams& params) { return GradientDecoder<uint8_t, uint8_t>(params).Run(); }

// The channel type must agree with the output form, which BilinearSetup::Of picks from the same
// destinationType: 16-bit channels for RGBU64, 8-bit ones otherwise.
int32_t RunBayerVNG16Bit(const BayerParams& params) {
  return params.destinationType == QZ_IMAGE_RGBU64 ? GradientDecoder<uint16_t, uint16_t>(params).Run()
                                                   : GradientDecoder<uint16_t, uint8_t>(params).Run();
}

}  // namespace qz
