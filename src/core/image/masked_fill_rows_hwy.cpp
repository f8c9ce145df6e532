/*
 * Fills the masked pixels of a row with Highway vectors. `foreach_target.h` includes this source
 * again for each instruction set it is built for, so the code between the namespace macros is
 * compiled once per target. The part under `HWY_ONCE` is compiled a single time and picks a
 * version for the running processor. One template serves all four word sizes.
 */
#undef HWY_TARGET_INCLUDE
// Has to name this very source by its include path, since Highway includes whatever stands here.
#define HWY_TARGET_INCLUDE "core/image/masked_fill_rows_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstring>

#include "core/image/masked_fill_rows.h"

HWY_BEFORE_NAMESPACE();
namespace qz {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The mask bytes of a vector of words, widened to the words' lanes.
template <class D>
hn::Vec<D> MaskLanes(D d, const uint8_t* mask) {
  using Word = hn::TFromD<D>;
  if constexpr (sizeof(Word) == 1) {
    return hn::LoadU(d, mask);
  } else if constexpr (sizeof(Word) == 8) {
    // Bytes reach 64-bit lanes by way of 32 bits. They are extended with zeros, so a mask byte
    // that is not 0 stays so.
    const hn::Rebind<uint32_t, D> d32;
    return hn::PromoteTo(d, hn::PromoteTo(d32, hn::LoadU(hn::Rebind<uint8_t, D>(), mask)));
  } else {
    return hn::PromoteTo(d, hn::LoadU(hn::Rebind<uint8_t, D>(), mask));
  }
}

template <class Word>
void FillMasked(Word* row, const uint8_t* mask, Word value, size_t count) {
  const hn::ScalableTag<Word> d;
  // Asked at run time, because some instruction sets do not fix the vector length at compile time.
  const size_t lanes = hn::Lanes(d);
  const auto filler = hn::Set(d, value);
  size_t x = 0;
  // Whole vectors are read and written back with the selected lanes replaced: a masked store would be
  // element by element for narrow lanes on some processors.
  for (; x + lanes <= count; x += lanes) {
    const auto selected = hn::Ne(MaskLanes(d, mask + x), hn::Zero(d));
    hn::StoreU(hn::IfThenElse(selected, filler, hn::LoadU(d, row + x)), d, row + x);
  }
  // The rest is too short for a vector and goes pixel by pixel, so nothing past `count` is
  // touched: with 16 lanes and 35 pixels, 3 remain.
  for (; x < count; ++x) {
    if (mask[x]) std::memcpy(row + x, &value, sizeof value);
  }
}

void Fill8(uint8_t* row, const uint8_t* mask, uint8_t value, size_t count) {
  FillMasked(row, mask, value, count);
}
void Fill16(uint16_t* row, const uint8_t* mask, uint16_t value, size_t count) {
  FillMasked(row, mask, value, count);
}
void Fill32(uint32_t* row, const uint8_t* mask, uint32_t value, size_t count) {
  FillMasked(row, mask, value, count);
}
void Fill64(uint64_t* row, const uint8_t* mask, uint64_t value, size_t count) {
  FillMasked(row, mask, value, count);
}

}  // namespace HWY_NAMESPACE
}  // namespace qz
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace qz {

// Builds the table of per-target versions that the dispatch below chooses from, so the function
// must exist under this name in every target's namespace.
HWY_EXPORT(Fill8);
HWY_EXPORT(Fill16);
HWY_EXPORT(Fill32);
HWY_EXPORT(Fill64);

void FillMaskedWords(uint8_t* row, const uint8_t* mask, uint8_t value, size_t count) {
  HWY_DYNAMIC_DISPATCH(Fill8)(row, mask, value, count);
}
void FillMaskedWords(uint16_t* row, const uint8_t* mask, uint16_t value, size_t count) {
  HWY_DYNAMIC_DISPATCH(Fill16)(row, mask, value, count);
}
void FillMaskedWords(uint32_t* row, const uint8_t* mask, uint32_t value, size_t count) {
  HWY_DYNAMIC_DISPATCH(Fill32)(row, mask, value, count);
}
void FillMaskedWords(uint64_t* row, const uint8_t* mask, uint64_t value, size_t count) {
  HWY_DYNAMIC_DISPATCH(Fill64)(row, mask, value, count);
}

}  // namespace qz
#endif
