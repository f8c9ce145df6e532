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

#if HWY_TARGET != HWY_SCALAR
// Four vectors of pixels from `bytes` apart into their blue, green and red bytes. The bytes of each block of
// four pixels are grouped by channel, the channels' words of the four vectors transposed block by block, and
// the words of each plane put in pixel order across the blocks.
class PixelSplitter {
 public:
  using D = hn::ScalableTag<uint8_t>;
  using V = hn::Vec<D>;

  PixelSplitter() {
    // After the transpose, word 4 * block + vector of a plane holds the pixels that belong in word
    // blocks * vector + block.
    const size_t words = hn::Lanes(d32_);
    const size_t blocks = words / 4;
    HWY_ALIGN uint32_t order[HWY_MAX_BYTES / 4];
    for (size_t w = 0; w < words; ++w) order[w] = static_cast<uint32_t>(4 * (w % blocks) + w / blocks);
    order_ = hn::SetTableIndices(d32_, order);
  }

  HWY_INLINE void Split(const uint8_t* HWY_RESTRICT bytes, V& blue, V& green, V& red) const {
    HWY_ALIGN static constexpr uint8_t kByChannel[16] = {0, 4, 8,  12, 1, 5, 9,  13,
                                                         2, 6, 10, 14, 3, 7, 11, 15};
    const auto byChannel = hn::LoadDup128(d_, kByChannel);
    const size_t lanes = hn::Lanes(d_);
    const auto words = [&](size_t k) HWY_ATTR {
      return hn::BitCast(d32_, hn::TableLookupBytes(hn::LoadU(d_, bytes + k * lanes), byChannel));
    };
    const auto w0 = words(0), w1 = words(1), w2 = words(2), w3 = words(3);
    const auto lower01 = hn::BitCast(d64_, hn::InterleaveLower(d32_, w0, w1));
    const auto lower23 = hn::BitCast(d64_, hn::InterleaveLower(d32_, w2, w3));
    const auto upper01 = hn::BitCast(d64_, hn::InterleaveUpper(d32_, w0, w1));
    const auto upper23 = hn::BitCast(d64_, hn::InterleaveUpper(d32_, w2, w3));
    blue = InOrder(hn::InterleaveLower(d64_, lower01, lower23));
    green = InOrder(hn::InterleaveUpper(d64_, lower01, lower23));
    red = InOrder(hn::InterleaveLower(d64_, upper01, upper23));
  }

 private:
  HWY_INLINE V InOrder(hn::Vec<hn::Repartition<uint64_t, D>> plane) const {
    return hn::BitCast(d_, hn::TableLookupLanes(hn::BitCast(d32_, plane), order_));
  }

  D d_;
  hn::Repartition<uint32_t, D> d32_;
  hn::Repartition<uint64_t, D> d64_;
  decltype(hn::SetTableIndices(hn::Repartition<uint32_t, D>(), static_cast<const uint32_t*>(nullptr))) order_;
};
#endif

// Streamed stores fill whole cache lines: a line that is partly streamed and partly stored costs a round
// trip to memory.
constexpr size_t kCacheLineBytes = 64;

void SplitRgb32RowKernel(const PixelRGB32* in, uint8_t* red, uint8_t* green, uint8_t* blue, size_t count,
                         bool streamed) {
  size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<uint8_t> d;
  // Four vectors of bytes hold this many pixels.
  const size_t lanes = hn::Lanes(d);
  const auto* bytes = reinterpret_cast<const uint8_t*>(in);
  const PixelSplitter splitter;
  const auto aligned = [](const uint8_t* plane) {
    return reinterpret_cast<uintptr_t>(plane) % kCacheLineBytes == 0;
  };
  if (streamed && lanes <= kCacheLineBytes && aligned(red) && aligned(green) && aligned(blue)) {
    // Whole lines of each plane, written past the caches.
    for (; i + kCacheLineBytes <= count; i += kCacheLineBytes) {
      for (size_t k = i; k < i + kCacheLineBytes; k += lanes) {
        hn::Vec<decltype(d)> b, g, r;
        splitter.Split(bytes + 4 * k, b, g, r);
        hn::Stream(r, d, red + k);
        hn::Stream(g, d, green + k);
        hn::Stream(b, d, blue + k);
      }
    }
    hwy::FlushStream();
  }
  for (; i + lanes <= count; i += lanes) {
    hn::Vec<decltype(d)> b, g, r;
    splitter.Split(bytes + 4 * i, b, g, r);
    hn::StoreU(r, d, red + i);
    hn::StoreU(g, d, green + i);
    hn::StoreU(b, d, blue + i);
  }
#else
  (void)streamed;
#endif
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
