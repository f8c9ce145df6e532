/*
 * Turns the code-blocks of one tile into integer samples, written straight into the output planes.
 * ReconstructTile first decodes and inverse-transforms each needed component on its own, then
 * undoes the colour transform across the first three, and finally adds the level shift. The order
 * is fixed, since each stage takes the previous one's output from the same memory. Irreversible
 * components hold floats in that integer storage from dequantisation until the last stage, so each
 * stage has to pick its view of the samples by the component's reversible flag.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "jpeg2000/block_decoder.h"
#include "jpeg2000/component_planes.h"
#include "jpeg2000/cubic.h"
#include "jpeg2000/exceptions.h"
#include "jpeg2000/wavelet.h"

namespace qz::jp2 {
namespace {

// 2^e in double precision, by repeated squaring; the reciprocal for negative e.
double PowerOfTwo(int32_t e) {
  // The magnitude is taken through 64 bits so that INT32_MIN can be negated. For -3 the loop
  // builds 2 x 4 = 8 and the return gives 0.125.
  double result = 1, base = 2;
  for (uint32_t k = e < 0 ? uint32_t(-int64_t{e}) : uint32_t(e); k != 0; k >>= 1) {
    if (k & 1) result *= base;
    base *= base;
  }
  return e < 0 ? 1 / result : result;
}

// Casting a float outside the integer range is undefined, so the limits are tested first. As a
// float, 2147483647 rounds up to 2^31, and the next float below it is 2147483520, which fits; the
// comparison therefore has to include equality. NaN is the one value unequal to itself and becomes
// 0.
int32_t SaturateToInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

void DecodeBlocks(const MainHeader& header, DecodeTileComponent& tc, uint32_t c, PlaneSpan<int32_t> plane,
                  BlockDecoder& decoder) {
  const ComponentSize& size = header.components[c];
  for (uint32_t r = 0; r <= tc.levels; ++r) {
    DecodeResolution& res = tc.resolutions[r];
    for (auto& precinct : res.precincts) {
      // A precinct that was never created has no blocks to decode.
      if (!precinct) continue;
      for (uint32_t b = 0; b < precinct->bandCount; ++b) {
        const DecodeBand& band = res.bands[b];
        // The step is rebuilt from the same formula as on the encoding side: precision 8, gain 1,
        // exponent 7 and mantissa 512 give 4 x 1.25 = 5. Only irreversible components are
        // multiplied by it.
        const float step =
            static_cast<float>(PowerOfTwo(int32_t(size.precision + band.gain) - band.step.exponent) *
                               (1 + band.step.mantissa / 2048.0));
        for (DecodeCodeBlock& block : precinct->bands[b].blocks) {
          // Nothing is written for a block without passes, so its samples keep what the plane held
          // before.
          if (block.passes == 0) continue;
          // A block's rectangle is in band coordinates. Subtracting the band's origin and adding
          // its offset places it in the quadrant where the inverse wavelet expects that band.
          const uint32_t x = band.offsetX + static_cast<uint32_t>(block.rect.x0 - band.rect.x0);
          const uint32_t y = band.offsetY + static_cast<uint32_t>(block.rect.y0 - band.rect.y0);
          int32_t* out = plane.row(y) + x;
          BlockToDecode job{block.data,
                            block.segments,
                            static_cast<uint32_t>(block.rect.width()),
                            static_cast<uint32_t>(block.rect.height()),
                            band.orientation,
                            tc.blockStyle,
                            uint32_t(band.magnitudeBits) - block.zeroPlanes,
                            block.passes};
          decoder.Decode(job, out, plane.stride);
          // The decoder leaves integers in the plane; each is read, scaled and put back as a float
          // in the same slot, ready for InverseWavelet97.
          if (!tc.reversible) {
            for (uint32_t j = 0; j < job.height; ++j) {
              int32_t* row = out + j * plane.stride;
              float* f = reinterpret_cast<float*>(row);
              for (uint32_t i = 0; i < job.width; ++i) f[i] = static_cast<float>(row[i]) * step;
            }
          }
          // The bytes are no longer needed.
          block.data = {};
          Vector<uint8_t>().swap(block.joined);
        }
      }
    }
  }
}

void InverseColourTransform(PlaneSpan<int32_t> p0, PlaneSpan<int32_t> p1, PlaneSpan<int32_t> p2,
                            bool reversible) {
  for (uint32_t y = 0; y < p0.height; ++y) {
    int32_t* a = p0.row(y);
    int32_t* b = p1.row(y);
    int32_t* c = p2.row(y);
    if (reversible) {
      for (uint32_t x = 0; x < p0.width; ++x) {
        // The sums are formed in 64 bits because damaged or extreme coefficients can exceed 32
        // bits. For luma 55, cb -30 and cr 50, green is 55 - (20 >> 2) = 50, red 100 and blue 20.
        // The shift has to round down for negative sums too, as the forward transform assumes.
        const int64_t luma = a[x], cb = b[x], cr = c[x];
        const int64_t green = luma - ((cb + cr) >> 2);
        a[x] = Saturate(cr + green);
        b[x] = Saturate(green);
        c[x] = Saturate(cb + green);
      }
    } else {
      float* fa = reinterpret_cast<float*>(a);
      float* fb = reinterpret_cast<float*>(b);
      float* fc = reinterpret_cast<float*>(c);
      for (uint32_t x = 0; x < p0.width; ++x) {
        const float luma = fa[x], cb = fb[x], cr = fc[x];
        fa[x] = luma + 1.402f * cr;
        fb[x] = luma - 0.344136f * cb - 0.714136f * cr;
        fc[x] = luma + 1.772f * cb;
      }
    }
  }
}

// Reads one plane slot as the number it stands for; the flag has to match the component's path,
// because the bits alone do not tell.
float Load(const int32_t* at, bool floats) {
  if (!floats) return static_cast<float>(*at);
  float v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// The colour transform of components on different grids: each is enlarged onto the tile's part of the
// reference grid, the three are transformed there, and each takes back the samples at its own positions.
void TransformOnReferenceGrid(const MainHeader& header, const DecodeTile& tile,
                              const PlaneSpan<int32_t>* spans, bool reversible) {
  const uint32_t width = static_cast<uint32_t>(tile.rect.width()),
                 height = static_cast<uint32_t>(tile.rect.height());
  const size_t area = size_t{width} * height;
  // The enlarged copies live in a grid of their own, so the sources stay intact until all three
  // have been transformed.
  Vector<int32_t> grid(3 * area);
  PlaneSpan<int32_t> planes[3];
  for (uint32_t c = 0; c < 3; ++c) {
    const ComponentSize& size = header.components[c];
    const Rect& rect = tile.components[c].rect;
    const PlaneSpan<int32_t>& source = spans[c];
    planes[c] = {grid.data() + c * area, width, width, height};
    // Interpolation is done in two passes: for each output row, the vertical taps give one value
    // per source column here, and the horizontal taps then run along these values. Taps that reach
    // outside the component are clamped to its edge.
    Vector<float> column(source.width);
    for (uint32_t y = 0; y < height; ++y) {
      const CubicTap ty(tile.rect.y0 + y, size.dy);
      for (uint32_t i = 0; i < source.width; ++i) {
        double sum = 0;
        for (int k = 0; k < 4; ++k) {
          sum += ty.w[k] *
                 Load(source.row(uint32_t(Clamp(ty.first + k, rect.y0, rect.y1) - rect.y0)) + i, !reversible);
        }
        column[i] = static_cast<float>(sum);
      }
      int32_t* out = planes[c].row(y);
      for (uint32_t x = 0; x < width; ++x) {
        const CubicTap tx(tile.rect.x0 + x, size.dx);
        double sum = 0;
        for (int k = 0; k < 4; ++k)
          sum += tx.w[k] * column[size_t(Clamp(tx.first + k, rect.x0, rect.x1) - rect.x0)];
        if (reversible) {
          out[x] = SaturateToInt(static_cast<float>(sum));
        } else {
          const float v = static_cast<float>(sum);
          std::memcpy(out + x, &v, sizeof v);
        }
      }
    }
  }
  InverseColourTransform(planes[0], planes[1], planes[2], reversible);
  for (uint32_t c = 0; c < 3; ++c) {
    const ComponentSize& size = header.components[c];
    const Rect& rect = tile.components[c].rect;
    for (uint32_t j = 0; j < spans[c].height; ++j) {
      // Maps a component sample back to its reference-grid position within the tile. With a tile
      // starting at 5 and dx of 2, the component starts at 3, and its first sample reads column 3
      // x 2 - 5 = 1. Because the component's bounds are the tile's divided and rounded up, the
      // result stays inside the grid.
      const int64_t y = (rect.y0 + j) * size.dy - tile.rect.y0;
      for (uint32_t i = 0; i < spans[c].width; ++i) {
        const int64_t x = (rect.x0 + i) * size.dx - tile.rect.x0;
        spans[c].row(j)[i] = planes[c].row(uint32_t(y))[x];
      }
    }
  }
}

}  // namespace

void ReconstructTile(const MainHeader& header, DecodeTile& tile, Vector<ComponentPlane>& planes) {
  const uint32_t components = header.componentCount();
  BlockDecoder decoder;
  // A null data pointer marks a component that is skipped because it is not needed or is empty
  // here; the later stages test for it.
  Vector<PlaneSpan<int32_t>> spans(components, PlaneSpan<int32_t>{nullptr, 0, 0, 0});
  for (uint32_t c = 0; c < components; ++c) {
    ComponentPlane& plane = planes[c];
    DecodeTileComponent& tc = tile.components[c];
    if (!plane.needed || tc.rect.width() <= 0 || tc.rect.height() <= 0) continue;
    PlaneSpan<int32_t> span{plane.at(tc.rect.x0, tc.rect.y0), plane.width,
                            static_cast<uint32_t>(tc.rect.width()), static_cast<uint32_t>(tc.rect.height())};
    spans[c] = span;
    DecodeBlocks(header, tc, c, span, decoder);
    // The inverse wavelet needs each resolution's origin as well as its size, since a tile may
    // start at an odd position, where the first sample is high-pass.
    Vector<ResolutionSpan> resolutions;
    for (const DecodeResolution& res : tc.resolutions) {
      resolutions.push_back({res.rect.x0, res.rect.y0, static_cast<uint32_t>(res.rect.width()),
                             static_cast<uint32_t>(res.rect.height())});
    }
    if (tc.reversible) {
      InverseWavelet53(span, resolutions.data(), tc.levels);
    } else {
      PlaneSpan<float> floats{reinterpret_cast<float*>(span.data), span.stride, span.width, span.height};
      InverseWavelet97(floats, resolutions.data(), tc.levels);
    }
  }
  // All three planes must be present and on the same path, because the transform reads them all as
  // integers or all as floats. Otherwise the components go on untransformed.
  const bool transform = tile.colourTransform && components >= 3 && spans[0].data && spans[1].data &&
                         spans[2].data && tile.components[0].reversible == tile.components[1].reversible &&
                         tile.components[1].reversible == tile.components[2].reversible;
  if (transform) {
    const ComponentSize& s0 = header.components[0];
    const ComponentSize& s1 = header.components[1];
    const ComponentSize& s2 = header.components[2];
    // Equal sub-sampling means equal rectangles, so the samples pair up one to one and no
    // resampling is needed.
    if (s0.dx == s1.dx && s0.dx == s2.dx && s0.dy == s1.dy && s0.dy == s2.dy) {
      InverseColourTransform(spans[0], spans[1], spans[2], tile.components[0].reversible);
    } else {
      TransformOnReferenceGrid(header, tile, spans.data(), tile.components[0].reversible);
    }
  }
  for (uint32_t c = 0; c < components; ++c) {
    const PlaneSpan<int32_t>& span = spans[c];
    if (!span.data) continue;
    const ComponentSize& size = header.components[c];
    // Unsigned components were centred on zero for coding; at precision 8 this adds 128 back.
    const int64_t shift = size.isSigned ? 0 : int64_t{1} << (size.precision - 1);
    const bool floats = !tile.components[c].reversible;
    for (uint32_t y = 0; y < span.height; ++y) {
      int32_t* row = span.row(y);
      // Here floats become integers, so afterwards the planes hold integers whatever the path. The
      // sum is limited to the 32-bit range, not to the component's precision: an 8-bit component
      // can still hold 260.
      if (floats) {
        const float* f = reinterpret_cast<const float*>(row);
        for (uint32_t x = 0; x < span.width; ++x) row[x] = Saturate(int64_t{SaturateToInt(f[x])} + shift);
      } else if (shift != 0) {
        for (uint32_t x = 0; x < span.width; ++x) row[x] = Saturate(int64_t{row[x]} + shift);
      }
    }
  }
}

}  // namespace qz::jp2
