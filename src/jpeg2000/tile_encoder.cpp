/*
 * Turns the component planes of an image into coded blocks, working in place on one sample buffer
 * from start to finish. EncodeTileData shifts and colour-transforms the samples, runs the wavelet
 * on each component, and lays bands, precincts and code-blocks over the result as views into the
 * same memory. On the irreversible path that storage holds floats until quantisation writes
 * integers back, so block coding has to come after it. Coding records each block's bytes and
 * passes, from which the guard bits follow; the pass distortions are weighted last, just before
 * the layer is allocated.
 */
#include "jpeg2000/tile_encoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "jpeg2000/band_weights.h"
#include "jpeg2000/block_encoder.h"
#include "jpeg2000/output_format.h"
#include "jpeg2000/rate_control.h"
#include "sbk/checked.h"

namespace qz::jp2 {
namespace {

// 2^exponent in double precision, by repeated squaring as the step is defined.
double PowerOfTwo(int32_t exponent) {
  // The set bits of the exponent pick which squares are multiplied in: for 5 (binary 101) the
  // result takes 2, skips 4 and takes 16, giving 32. The magnitude is formed in 64 bits because
  // negating INT32_MIN does not fit in 32.
  double result = 1;
  double base = 2;
  for (uint32_t e = static_cast<uint32_t>(exponent < 0 ? -int64_t{exponent} : exponent); e != 0; e >>= 1) {
    if (e & 1) result *= base;
    base *= base;
  }
  return exponent < 0 ? 1 / result : result;
}

// Divides by 2^shift, rounding up, so that a partly filled last cell still counts: 65 with shift 6
// gives 2. The sum is formed in 64 bits so that values near the 32-bit limit do not wrap.
uint32_t CeilShift(uint32_t value, uint32_t shift) {
  return static_cast<uint32_t>((uint64_t{value} + (uint64_t{1} << shift) - 1) >> shift);
}

// Afterwards the first plane holds luma, the second blue minus green and the third red minus
// green. For red 100, green 50, blue 20 that is 55, -30 and 50. The shift drops a remainder that
// the inverse recovers from the two differences, so the order of the planes and the rounding have
// to match InverseColourTransform.
void ForwardRct(int32_t* r, int32_t* g, int32_t* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const int32_t red = r[i], green = g[i], blue = b[i];
    r[i] = (red + 2 * green + blue) >> 2;
    g[i] = blue - green;
    b[i] = red - green;
  }
}

// All three inputs are read before any output is stored, because each output overwrites one of
// them.
void ForwardIct(float* r, float* g, float* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const float red = r[i], green = g[i], blue = b[i];
    r[i] = 0.299f * red + 0.587f * green + 0.114f * blue;
    g[i] = -0.16875f * red - 0.33126f * green + 0.5f * blue;
    b[i] = 0.5f * red - 0.41869f * green - 0.08131f * blue;
  }
}

// The step in the form the codestream uses: an 11-bit mantissa that adds a fraction of 2048ths,
// and an exponent relative to the band's nominal range.
struct BandQuantisation {
  uint32_t mantissa;
  int32_t exponent;
};

// The step of each band: expounded steps of 1 unless a step was given for the irreversible path.
BandQuantisation QuantisationOf(const JP2EncodeParams& params, uint32_t bitDepth, uint32_t gain,
                                uint32_t levels, uint32_t level) {
  // An exponent equal to bit depth plus gain cancels the nominal range in MakeBand, so the step
  // comes out as exactly 1 and the coefficients keep their scale.
  if (params.reversible || !params.quantStepGiven) return {0, int32_t(bitDepth + gain)};
  const QuantStep base = EncoderQuantStep(params);
  // Derived steps (T.800 E-5): the coarsest level keeps ε0, each finer level one less.
  return {base.mantissa, int32_t(base.exponent) - int32_t(levels) + int32_t(level)};
}

// The band arrives as float bits in integer storage and leaves as real integers, so it may be run
// only once per band. With a step of 0.5, a coefficient of -3.7 becomes -7.4 and is stored as -7.
void QuantiseBand(PlaneSpan<int32_t> band, double step) {
  const float inverse = static_cast<float>(1 / step);
  for (uint32_t y = 0; y < band.height; ++y) {
    int32_t* row = band.row(y);
    for (uint32_t x = 0; x < band.width; ++x) {
      float value;
      std::memcpy(&value, &row[x], sizeof value);
      row[x] = SaturatingCast<int32_t>(value * inverse);
    }
  }
}

// Partitions a band into precincts of the resolution's grid and each precinct into code-blocks.
void BuildPrecincts(EncodeBand& band, const EncodeResolution& resolution, bool lowest) {
  // Bands above the lowest resolution are half the size of their resolution, so one precinct
  // covers half as many band samples each way. Dropping one from the exponent keeps the band's
  // precincts aligned with the resolution's grid; code-blocks may not exceed a precinct, hence the
  // minimum below.
  band.precinctExponentX = band.precinctExponentY = kEncoderPrecinctExponent - (lowest ? 0 : 1);
  const uint32_t cellExponent = std::min(kEncoderCodeBlockExponent, band.precinctExponentX);
  const uint32_t cell = 1u << cellExponent;
  const uint32_t precinctSize = 1u << band.precinctExponentX;
  band.precincts.resize(size_t{resolution.precinctsWide} * resolution.precinctsHigh);
  for (uint32_t py = 0; py < resolution.precinctsHigh; ++py) {
    for (uint32_t px = 0; px < resolution.precinctsWide; ++px) {
      EncodePrecinct& precinct = band.precincts[size_t{py} * resolution.precinctsWide + px];
      const uint64_t x0 = uint64_t{px} * precinctSize, y0 = uint64_t{py} * precinctSize;
      const uint32_t x1 =
          static_cast<uint32_t>(std::min<uint64_t>(x0 + precinctSize, band.coefficients.width));
      const uint32_t y1 =
          static_cast<uint32_t>(std::min<uint64_t>(y0 + precinctSize, band.coefficients.height));
      // A band can end before a precinct that the resolution's grid still lists. Such a precinct
      // stays in the array with no blocks, so that indices agree across the bands.
      if (x0 >= x1 || y0 >= y1) continue;
      precinct.blocksWide = CeilShift(x1 - uint32_t(x0), cellExponent);
      precinct.blocksHigh = CeilShift(y1 - uint32_t(y0), cellExponent);
      precinct.blocks.resize(size_t{precinct.blocksWide} * precinct.blocksHigh);
      for (uint32_t by = 0; by < precinct.blocksHigh; ++by) {
        for (uint32_t bx = 0; bx < precinct.blocksWide; ++bx) {
          EncodeCodeBlock& block = precinct.blocks[size_t{by} * precinct.blocksWide + bx];
          block.x0 = uint32_t(x0) + bx * cell;
          block.y0 = uint32_t(y0) + by * cell;
          // Blocks at the right and bottom edges are cut to the precinct: with 64-sample cells, a
          // width of 100 gives blocks of 64 and 36.
          block.width = std::min(cell, x1 - block.x0);
          block.height = std::min(cell, y1 - block.y0);
        }
      }
      precinct.inclusion = TagTree(precinct.blocksWide, precinct.blocksHigh);
      precinct.zeroPlanes = TagTree(precinct.blocksWide, precinct.blocksHigh);
    }
  }
}

EncodeBand MakeBand(BandOrientation orientation, PlaneSpan<int32_t> coefficients, uint32_t level,
                    const JP2EncodeParams& params, const EncodeTile& tile, uint32_t levels) {
  EncodeBand band{};
  band.orientation = orientation;
  band.coefficients = coefficients;
  band.gain = orientation == kBandLL ? 0 : orientation == kBandHH ? 2 : 1;
  const BandQuantisation q = QuantisationOf(params, tile.bitDepth, band.gain, levels, level);
  band.mantissa = q.mantissa;
  band.exponent = q.exponent;
  const int32_t nominal = int32_t(tile.bitDepth + band.gain);
  // The nominal range includes the band's gain. At 8 bits, HH has gain 2 and nominal 10; with
  // exponent 8 and mantissa 1024 the step is 4 x 1.5 = 6.
  band.step = PowerOfTwo(nominal - q.exponent) * (1 + q.mantissa / 2048.0);
  band.weight = BandWeight(params.reversible ? WaveletKind::kReversible53 : WaveletKind::kIrreversible97,
                           orientation, level);
  return band;
}

// The bands of one component over its transformed plane, resolution 0 first.
void BuildComponent(EncodeTileComponent& component, PlaneSpan<int32_t> plane, uint32_t levels,
                    const JP2EncodeParams& params, const EncodeTile& tile) {
  component.levels = levels;
  component.resolutions.resize(levels + 1);
  // Level i (1 = finest) transforms a region of w_{i-1} x h_{i-1}.
  Vector<uint32_t> widths(levels + 1), heights(levels + 1);
  // Sizes round up at each halving because the low-pass part keeps the extra sample: a width of 13
  // gives 13, 7, 4. They have to match the halving in the forward wavelet, or the band windows
  // would cut across its output.
  widths[0] = plane.width;
  heights[0] = plane.height;
  for (uint32_t i = 1; i <= levels; ++i) {
    widths[i] = (widths[i - 1] + 1) / 2;
    heights[i] = (heights[i - 1] + 1) / 2;
  }
  for (uint32_t r = 0; r <= levels; ++r) {
    EncodeResolution& resolution = component.resolutions[r];
    // The resolution's size, on which its precinct grid of 2^15 lies.
    const uint32_t resolutionWidth = widths[levels - r], resolutionHeight = heights[levels - r];
    resolution.precinctsWide = CeilShift(resolutionWidth, kEncoderPrecinctExponent);
    resolution.precinctsHigh = CeilShift(resolutionHeight, kEncoderPrecinctExponent);
    if (resolutionWidth == 0 || resolutionHeight == 0)
      resolution.precinctsWide = resolution.precinctsHigh = 0;
    if (r == 0) {
      PlaneSpan<int32_t> ll{plane.data, plane.stride, widths[levels], heights[levels]};
      resolution.bands.push_back(MakeBand(kBandLL, ll, levels, params, tile, levels));
      BuildPrecincts(resolution.bands.back(), resolution, true);
      continue;
    }
    // Resolution r adds the detail bands of this level, so the finest resolution maps to level 1
    // and resolution 1 to the coarsest.
    const uint32_t level = levels - r + 1;
    const uint32_t w = widths[level - 1], h = heights[level - 1];
    const uint32_t lowW = (w + 1) / 2, lowH = (h + 1) / 2;
    // The windows share the plane's memory and stride, so the plane has to outlive the use of the
    // bands. For a 13-wide region, the low part takes columns 0 to 6 and the high part the 6 from
    // column 7.
    auto window = [&](uint32_t x, uint32_t y, uint32_t bw, uint32_t bh) {
      return PlaneSpan<int32_t>{plane.row(y) + x, plane.stride, bw, bh};
    };
    resolution.bands.push_back(MakeBand(kBandHL, window(lowW, 0, w / 2, lowH), level, params, tile, levels));
    resolution.bands.push_back(MakeBand(kBandLH, window(0, lowH, lowW, h / 2), level, params, tile, levels));
    resolution.bands.push_back(
        MakeBand(kBandHH, window(lowW, lowH, w / 2, h / 2), level, params, tile, levels));
    for (EncodeBand& band : resolution.bands) BuildPrecincts(band, resolution, false);
  }
}

template <class Visit>
void ForEachBand(EncodeTile& tile, Visit visit) {
  for (uint32_t c = 0; c < tile.components.size(); ++c) {
    for (EncodeResolution& resolution : tile.components[c].resolutions) {
      for (EncodeBand& band : resolution.bands) visit(c, band);
    }
  }
}

}  // namespace

// For a shorter side above one, this is how many round-up halvings bring it to a single sample. A
// side of 8 becomes 7, whose bit width is 3 (8, 4, 2, 1); a side of 9 gives 4 (9, 5, 3, 2, 1).
uint32_t LimitLevels(uint32_t width, uint32_t height, uint32_t requested) {
  uint32_t m = std::min(width, height);
  if (m % 2 == 0) m -= 1;
  return std::min(requested, static_cast<uint32_t>(std::bit_width(m)));
}

void LevelShiftAndTransform(EncodePlanes& planes, const JP2EncodeParams& params) {
  const size_t count = size_t{planes.width} * planes.height;
  const size_t total = count * planes.components;
  if (!JP2FormatIsSigned(params.outputFormat)) {
    const int32_t shift = 1 << (JP2FormatSsiz(params.outputFormat, false));
    for (size_t i = 0; i < total; ++i) planes.samples[i] -= shift;
  }
  // The conversion keeps each sample in its own 32-bit slot and follows the integer level shift.
  // From here until QuantiseBand, the planes must be read as floats.
  if (!params.reversible) {
    for (size_t i = 0; i < total; ++i) {
      const float value = static_cast<float>(planes.samples[i]);
      std::memcpy(&planes.samples[i], &value, sizeof value);
    }
  }
  if (planes.components == 3 && params.useColourTransform) {
    if (params.reversible) {
      ForwardRct(planes.plane(0), planes.plane(1), planes.plane(2), count);
    } else {
      ForwardIct(planes.floatPlane(0), planes.floatPlane(1), planes.floatPlane(2), count);
    }
  }
}

void EncodeTileData(EncodePlanes& planes, const JP2EncodeParams& params, uint32_t levels, EncodeTile& tile) {
  LevelShiftAndTransform(planes, params);
  tile.width = planes.width;
  tile.height = planes.height;
  // Set before BuildComponent, which reads it to derive each band's exponent and step.
  tile.bitDepth = 8 * JP2FormatBytesPerSample(params.outputFormat);
  tile.components.resize(planes.components);
  for (uint32_t c = 0; c < planes.components; ++c) {
    PlaneSpan<int32_t> plane{planes.plane(c), ptrdiff_t{planes.width}, planes.width, planes.height};
    if (params.reversible) {
      ForwardWavelet53(plane, levels);
    } else {
      ForwardWavelet97({planes.floatPlane(c), plane.stride, plane.width, plane.height}, levels);
    }
    BuildComponent(tile.components[c], plane, levels, params, tile);
  }
  if (!params.reversible) {
    // Dead-zone quantisation: truncation toward zero of the coefficient over its step.
    ForEachBand(tile, [&](uint32_t, EncodeBand& band) { QuantiseBand(band.coefficients, band.step); });
  }

  const bool rateControl = params.compressionRatio != 0;
  BlockEncoder coder;
  int32_t lowestMissing = 0;
  ForEachBand(tile, [&](uint32_t, EncodeBand& band) {
    for (EncodePrecinct& precinct : band.precincts) {
      for (EncodeCodeBlock& block : precinct.blocks) {
        const PlaneSpan<int32_t>& c = band.coefficients;
        block.bitPlanes = coder.Encode(c.row(block.y0) + block.x0, c.stride, block.width, block.height,
                                       band.orientation, rateControl);
        // A block with no bit-planes is all zero: it keeps no bytes and no passes and has no say
        // in the guard bits.
        if (block.bitPlanes == 0) continue;
        const std::span<const uint8_t> bytes = coder.bytes();
        // The coder is reused for the next block, so its output is copied out here.
        block.bytes = AllocateBlock<uint8_t>(std::max<size_t>(bytes.size(), 1));
        std::memcpy(block.bytes.get(), bytes.data(), bytes.size());
        uint32_t start = 0;
        for (const CodedPass& pass : coder.passes()) {
          // Passes lie end to end in the block's bytes, so each one starts where the one before it
          // ended.
          block.passes.push_back({start, pass.endOffset, pass.distortion, -1.0, 0});
          start = pass.endOffset;
        }
        // This is the number of bit-planes a band can signal with two guard bits, less those the
        // block used. With exponent 8 the limit is 9; a block of 10 planes gives -1, which raises
        // the guard bits to 3. The worst block decides for the whole tile.
        lowestMissing = std::min(lowestMissing, int32_t(2) + band.exponent - 1 - int32_t(block.bitPlanes));
      }
    }
  });
  // Two guard bits leave room for the growth of the transforms, except where the colour transform adds a
  // bit to a band that already fills its range; then one more bit is written for the whole file.
  tile.guardBits = lowestMissing < 0 ? static_cast<uint32_t>(2 - lowestMissing) : 2;

  if (rateControl) {
    const WaveletKind kind = params.reversible ? WaveletKind::kReversible53 : WaveletKind::kIrreversible97;
    const bool colour = planes.components == 3 && params.useColourTransform;
    ForEachBand(tile, [&](uint32_t c, EncodeBand& band) {
      // The step is squared because distortion is a squared error measured in quantised units; the
      // weights then make passes from different bands and components comparable, which
      // AllocateLayer needs.
      const double weight = band.weight * band.step * band.step * (colour ? ColourWeight(kind, c) : 1.0);
      for (EncodePrecinct& precinct : band.precincts) {
        for (EncodeCodeBlock& block : precinct.blocks) {
          for (CodingPass& pass : block.passes) pass.distortion *= weight;
        }
      }
    });
    // The byte budget is the uncompressed image size over the ratio, rounded down: 3000 bytes a
    // row, 100 rows and a ratio of 10 give 30000.
    const double target = std::floor(double(JP2FormatRowStride(params.outputFormat, planes.width)) *
                                     planes.height / params.compressionRatio);
    AllocateLayer(tile, target);
  }
}

}  // namespace qz::jp2
