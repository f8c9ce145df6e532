// Bilinear demosaicing of one row, for 8-bit and 16-bit samples.
//
// Every pixel takes its missing colours from the means of its nearest samples of those colours. At the
// image's edges the missing neighbours are mirrored (column -1 is column 1, row -1 is row 1), which gives
// the edge rules exactly. The scalar rules truncate the means and scale a 16-bit sum by the bit depth; the
// vector rules round them, scale each sample within 16 bits first, and on SSE2 lose the lowest bit of a
// 16-bit result. Border columns, and column 1 when it holds a colour sample, always follow the scalar rules.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "parallel/bayer/bayer_params.h"
#include "parallel/bayer/bilinear_vectors.h"
#include "qzocore/settings.h"

namespace qz {

// Means of two and of four samples, for each kind of sample and rule.
template <class Sample, bool kRound>
struct BilinearMeans;

template <bool kRound>
struct BilinearMeans<uint8_t, kRound> {
  uint32_t Pair(uint32_t a, uint32_t b) const { return (a + b + kRound) >> 1; }
  uint32_t Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) const {
    return (a + b + c + d + 2 * kRound) >> 2;
  }
  uint32_t shift = 0;
};

template <>
struct BilinearMeans<uint16_t, false> {
  // The sum is scaled to 16 bits, then truncated; bits past 16 are lost.
  uint32_t Pair(uint32_t a, uint32_t b) const { return (((a + b) << shift) >> 1) & 0xFFFF; }
  uint32_t Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) const {
    return (((a + b + c + d) << shift) >> 2) & 0xFFFF;
  }
  uint32_t shift = 0;
};

template <>
struct BilinearMeans<uint16_t, true> {
  uint32_t Scaled(uint32_t a) const { return (a << shift) & 0xFFFF; }
  uint32_t Pair(uint32_t a, uint32_t b) const { return (Scaled(a) + Scaled(b) + 1) >> 1; }
  uint32_t Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) const {
    return (Scaled(a) + Scaled(b) + Scaled(c) + Scaled(d) + 2) >> 2;
  }
  uint32_t shift = 0;
};

// The three rows around a row, with rows -1 and h mirrored.
template <class Sample>
struct SourceRows {
  const Sample* up;
  const Sample* row;
  const Sample* down;

  static SourceRows At(const BayerParams& params, size_t y) {
    const auto* source = static_cast<const Sample*>(params.source);
    const size_t stride = params.sourceLineWidth;
    const size_t above = y == 0 ? 1 : y - 1;
    const size_t below = y + 1 == params.height ? params.height - 2 : y + 1;
    return {source + above * stride, source + y * stride, source + below * stride};
  }
};

// White balance and output of 8-bit channels: the channel times its factor, limited to 255.
struct Finish8 {
  ChannelFactors factors;

  template <class Channel>
  void operator()(Channel* pixel, int direction, uint32_t own, uint32_t green, uint32_t other) const {
    uint32_t channels[3];
    channels[1 + direction] = own;
    channels[1] = green;
    channels[1 - direction] = other;
    for (int i = 0; i < 3; ++i)
      pixel[i] = static_cast<Channel>(std::min(255U, channels[i] * factors.byChannel[i] >> 10));
    pixel[3] = 0;
  }
};

// The same for 16-bit working values, which then take the output form.
struct Finish16 {
  ChannelFactors factors;
  RowRules narrowing;
  Output16 output;
  uint32_t shift;

  template <class Channel>
  void operator()(Channel* pixel, int direction, uint32_t own, uint32_t green, uint32_t other) const {
    uint32_t channels[3];
    channels[1 + direction] = own;
    channels[1] = green;
    channels[1 - direction] = other;
    for (int i = 0; i < 3; ++i) {
      const int64_t balanced = (uint64_t{channels[i]} * factors.byChannel[i]) >> 10;
      pixel[i] = static_cast<Channel>(OutputValue(output, Narrow16(narrowing, balanced), shift));
    }
    pixel[3] = 0;
  }
};

// Columns [first, last) of a row whose column 0 has `phase`, into `destination` (pixel 0 of the row).
template <class Means, class Finish, class Sample, class Channel>
void BilinearRun(const Means& means, const Finish& finish, const SourceRows<Sample>& rows,
                 Channel* destination, size_t first, size_t last, size_t width, RowPhase phase) {
  for (size_t x = first; x < last; ++x) {
    const size_t l = x == 0 ? 1 : x - 1;
    const size_t r = x + 1 == width ? width - 2 : x + 1;
    Channel* pixel = destination + 4 * x;
    if (phase.GreenAt(x)) {
      finish(pixel, phase.direction, means.Pair(rows.row[l], rows.row[r]),
             means.Pair(rows.row[x], rows.row[x]), means.Pair(rows.up[x], rows.down[x]));
    } else {
      finish(pixel, phase.direction, means.Pair(rows.row[x], rows.row[x]),
             means.Quad(rows.row[l], rows.row[r], rows.up[x], rows.down[x]),
             means.Quad(rows.up[l], rows.up[r], rows.down[l], rows.down[r]));
    }
  }
}

// How one call decodes its bilinear rows.
template <class Sample>
struct BilinearSetup {
  ChannelFactors factors;
  RowRules rules;
  Output16 output;
  uint32_t shift;
  bool streamed;  // whether the vector rules write past the caches

  static BilinearSetup Of(const BayerParams& params) {
    Output16 output = Output16::kRgb32;
    if (params.destinationType == QZ_IMAGE_RGBU64)
      output = params.keepSourceRange ? Output16::kRgbU64Shifted : Output16::kRgbU64;
    return {ChannelFactors::Of(params), params.rules, output, sizeof(Sample) == 1 ? 0 : params.shift,
            StreamedOutput(params, GetNumCores())};
  }

  // Columns [first, last) of row y, by the scalar rules or by the vector rules.
  template <bool kVector, class Channel>
  void Run(const SourceRows<Sample>& rows, Channel* destination, size_t first, size_t last, size_t width,
           RowPhase phase) const {
    const BilinearMeans<Sample, kVector> means{.shift = shift};
    if constexpr (sizeof(Sample) == 1) {
      BilinearRun(means, Finish8{factors}, rows, destination, first, last, width, phase);
    } else {
      const RowRules narrowing = kVector ? rules : RowRules::kScalar;
      BilinearRun(means, Finish16{factors, narrowing, output, shift}, rows, destination, first, last, width,
                  phase);
    }
  }

  // The whole row y.
  template <class Channel>
  void Row(const BayerParams& params, size_t y) const {
    const auto rows = SourceRows<Sample>::At(params, y);
    auto* destination = static_cast<Channel*>(params.destination) + 4 * y * params.destinationLineWidth;
    const size_t width = params.width;
    const RowPhase phase = RowPhase::OfRow(params.pattern, y);
    if (rules == RowRules::kScalar || width < 3) {
      Run<false>(rows, destination, 0, width, width, phase);
      return;
    }
    // Column 1 follows the scalar rules when it holds a colour sample.
    const size_t lead = phase.GreenAt(1) ? 1 : 2;
    Run<false>(rows, destination, 0, lead, width, phase);
    size_t vectors = width - 1;
    if (rules == RowRules::kVectorSse41) {
      const BilinearVectorRow vectorRow{
          .direction = phase.direction,
          .columnZeroGreen = phase.green,
          .streamed = streamed,
          .factors = {factors.byChannel[0], factors.byChannel[1], factors.byChannel[2]},
          .shift = shift,
          .output = output};
      vectors = VectorBilinearPairs(rows.up, rows.row, rows.down, destination, lead, width - 1, vectorRow);
    }
    Run<true>(rows, destination, lead, vectors, width, phase);
    Run<false>(rows, destination, width - 1, width, width, phase);
  }
};

}  // namespace qz
