#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/image/block_copy_hwy.cpp"
#include <hwy/cache_control.h>
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/image/block_copy.h"

HWY_BEFORE_NAMESPACE();
namespace qz {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Streamed stores fill whole cache lines: a line that is partly streamed and partly stored costs a round
// trip to memory. So the lines that the block only partly covers are stored as usual.
constexpr size_t kCacheLineBytes = 64;

// Copies one row, streaming the cache lines that it covers whole; the caller flushes the streamed stores.
void StreamRow(uint8_t* HWY_RESTRICT to, const uint8_t* HWY_RESTRICT from, size_t bytes) {
  const hn::ScalableTag<uint8_t> d;
  const size_t lanes = hn::Lanes(d), step = 4 * lanes;
  const size_t misalignment = reinterpret_cast<uintptr_t>(to) % kCacheLineBytes;
  size_t done = misalignment == 0 ? 0 : kCacheLineBytes - misalignment;
  if (done >= bytes || step % kCacheLineBytes != 0) {
    std::memcpy(to, from, bytes);
    return;
  }
  std::memcpy(to, from, done);
  for (; done + step <= bytes; done += step) {
    const auto a = hn::LoadU(d, from + done), b = hn::LoadU(d, from + done + lanes),
               c = hn::LoadU(d, from + done + 2 * lanes), e = hn::LoadU(d, from + done + 3 * lanes);
    hn::Stream(a, d, to + done);
    hn::Stream(b, d, to + done + lanes);
    hn::Stream(c, d, to + done + 2 * lanes);
    hn::Stream(e, d, to + done + 3 * lanes);
  }
  std::memcpy(to + done, from + done, bytes - done);
}

void StreamRowsOf(uint8_t* to, ptrdiff_t toStride, const uint8_t* from, ptrdiff_t fromStride, size_t rowBytes,
                  size_t rows) {
  for (size_t y = 0; y < rows; ++y) {
    const auto offset = static_cast<ptrdiff_t>(y);
    StreamRow(to + offset * toStride, from + offset * fromStride, rowBytes);
  }
  hwy::FlushStream();
}

}  // namespace HWY_NAMESPACE
}  // namespace qz
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qz {
namespace {

// The C library copies a block up to about a core's own cache with the processor's string move, which
// writes whole lines without reading them in first, and a larger one with vector stores, which read each
// line in first. A block that fits the shared cache is therefore copied in pieces of this size.
constexpr size_t kPieceBytes = size_t{512} << 10;

}  // namespace

HWY_EXPORT(StreamRowsOf);

void StreamRows(uint8_t* to, ptrdiff_t toStride, const uint8_t* from, ptrdiff_t fromStride, size_t rowBytes,
                size_t rows) {
  HWY_DYNAMIC_DISPATCH(StreamRowsOf)(to, toStride, from, fromStride, rowBytes, rows);
}

void CopyBlock(void* to, const void* from, size_t bytes) {
  auto* out = static_cast<uint8_t*>(to);
  const auto* in = static_cast<const uint8_t*>(from);
  const auto start = reinterpret_cast<uintptr_t>(out), source = reinterpret_cast<uintptr_t>(in);
  if (start < source + bytes && source < start + bytes) {
    std::memmove(to, from, bytes);
  } else if (bytes >= kStreamedCopyBytes) {
    StreamRows(out, 0, in, 0, bytes, 1);
  } else {
    for (size_t done = 0; done < bytes; done += kPieceBytes)
      std::memcpy(out + done, in + done, std::min(kPieceBytes, bytes - done));
  }
}

}  // namespace qz
#endif
