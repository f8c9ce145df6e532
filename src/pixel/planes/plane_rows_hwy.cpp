#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pixel/planes/plane_rows_hwy.cpp"
#include <hwy/cache_control.h>
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "pixel/planes/plane_rows.h"

HWY_BEFORE_NAMESPACE();
namespace qz {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Streamed stores fill whole cache lines: a line that is partly streamed and partly stored costs a round
// trip to memory.
constexpr size_t kCacheLineBytes = 64;

void SplitRgb32RowKernel(const PixelRGB32* in, uint8_t* red, uint8_t* green, uint8_t* blue, size_t count,
                         bool streamed) {
  const hn::ScalableTag<uint8_t> d;
  const size_t lanes = hn::Lanes(d);
  const auto* bytes = reinterpret_cast<const uint8_t*>(in);
  size_t i = 0;
  const auto aligned = [](const uint8_t* plane) {
    return reinterpret_cast<uintptr_t>(plane) % kCacheLineBytes == 0;
  };
  if (streamed && lanes <= kCacheLineBytes && aligned(red) && aligned(green) && aligned(blue)) {
    // Whole lines of each plane, written past the caches.
    for (; i + kCacheLineBytes <= count; i += kCacheLineBytes) {
      for (size_t k = i; k < i + kCacheLineBytes; k += lanes) {
        hn::Vec<decltype(d)> b, g, r, a;
        hn::LoadInterleaved4(d, bytes + 4 * k, b, g, r, a);
        hn::Stream(r, d, red + k);
        hn::Stream(g, d, green + k);
        hn::Stream(b, d, blue + k);
      }
    }
    hwy::FlushStream();
  }
  for (; i + lanes <= count; i += lanes) {
    hn::Vec<decltype(d)> b, g, r, a;
    hn::LoadInterleaved4(d, bytes + 4 * i, b, g, r, a);
    hn::StoreU(r, d, red + i);
    hn::StoreU(g, d, green + i);
    hn::StoreU(b, d, blue + i);
  }
  for (; i < count; ++i) red[i] = in[i].red, green[i] = in[i].green, blue[i] = in[i].blue;
}

void MergeRgb32RowKernel(const uint8_t* red, const uint8_t* green, const uint8_t* blue, PixelRGB32* out,
                         size_t count) {
  const hn::ScalableTag<uint8_t> d;
  const size_t lanes = hn::Lanes(d);
  auto* bytes = reinterpret_cast<uint8_t*>(out);
  size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    hn::StoreInterleaved4(hn::LoadU(d, blue + i), hn::LoadU(d, green + i), hn::LoadU(d, red + i), hn::Zero(d),
                          d, bytes + 4 * i);
  }
  for (; i < count; ++i) out[i] = {blue[i], green[i], red[i], 0};
}

}  // namespace HWY_NAMESPACE
}  // namespace qz
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qz {

HWY_EXPORT(SplitRgb32RowKernel);
HWY_EXPORT(MergeRgb32RowKernel);

void SplitRgb32Row(const PixelRGB32* in, uint8_t* red, uint8_t* green, uint8_t* blue, size_t count,
                   bool streamed) {
  HWY_DYNAMIC_DISPATCH(SplitRgb32RowKernel)(in, red, green, blue, count, streamed);
}

void MergeRgb32Row(const uint8_t* red, const uint8_t* green, const uint8_t* blue, PixelRGB32* out,
                   size_t count) {
  HWY_DYNAMIC_DISPATCH(MergeRgb32RowKernel)(red, green, blue, out, count);
}

}  // namespace qz
#endif
