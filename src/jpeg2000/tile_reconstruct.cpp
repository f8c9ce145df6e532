#include <algorithm>
#include <cmath>

#include "jpeg2000/block_decoder.h"
#include "jpeg2000/component_planes.h"
#include "jpeg2000/exceptions.h"
#include "jpeg2000/wavelet.h"

namespace qz::jp2 {
namespace {

// 2^e in double precision, by repeated squaring; the reciprocal for negative e.
double PowerOfTwo(int32_t e) {
  double result = 1, base = 2;
  for (uint32_t k = e < 0 ? uint32_t(-int64_t{e}) : uint32_t(e); k != 0; k >>= 1) {
    if (k & 1) result *= base;
    base *= base;
  }
  return e < 0 ? 1 / result : result;
}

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
      if (!precinct) continue;
      for (uint32_t b = 0; b < precinct->bandCount; ++b) {
        const DecodeBand& band = res.bands[b];
        const float step =
            static_cast<float>(PowerOfTwo(int32_t(size.precision + band.gain) - band.step.exponent) *
                               (1 + band.step.mantissa / 2048.0));
        for (DecodeCodeBlock& block : precinct->bands[b].blocks) {
          if (block.passes == 0) continue;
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

}  // namespace

void ReconstructTile(const MainHeader& header, DecodeTile& tile, Vector<ComponentPlane>& planes) {
  const uint32_t components = header.componentCount();
  BlockDecoder decoder;
  Vector<PlaneSpan<int32_t>> spans(components, PlaneSpan<int32_t>{nullptr, 0, 0, 0});
  for (uint32_t c = 0; c < components; ++c) {
    ComponentPlane& plane = planes[c];
    DecodeTileComponent& tc = tile.components[c];
    if (!plane.needed || tc.rect.width() <= 0 || tc.rect.height() <= 0) continue;
    PlaneSpan<int32_t> span{plane.at(tc.rect.x0, tc.rect.y0), plane.width,
                            static_cast<uint32_t>(tc.rect.width()), static_cast<uint32_t>(tc.rect.height())};
    spans[c] = span;
    DecodeBlocks(header, tc, c, span, decoder);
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
  const bool transform = tile.colourTransform && components >= 3 && spans[0].data && spans[1].data &&
                         spans[2].data && tile.components[0].reversible == tile.components[1].reversible &&
                         tile.components[1].reversible == tile.components[2].reversible;
  if (transform) {
    const ComponentSize& s0 = header.components[0];
    for (uint32_t c = 1; c < 3; ++c) {
      // Components of different grids would have to be resampled first.
      if (header.components[c].dx != s0.dx || header.components[c].dy != s0.dy) {
        throw DJP2CSUnsuppException(kUnknownCodingMode);
      }
    }
    InverseColourTransform(spans[0], spans[1], spans[2], tile.components[0].reversible);
  }
  for (uint32_t c = 0; c < components; ++c) {
    const PlaneSpan<int32_t>& span = spans[c];
    if (!span.data) continue;
    const ComponentSize& size = header.components[c];
    const int64_t shift = size.isSigned ? 0 : int64_t{1} << (size.precision - 1);
    const bool floats = !tile.components[c].reversible;
    for (uint32_t y = 0; y < span.height; ++y) {
      int32_t* row = span.row(y);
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
