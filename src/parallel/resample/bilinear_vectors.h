// The 8-bit mixes of bilinear resampling, several values at a time. Each value is
// a + round(d x fraction / 2^31), halves up, worked out exactly as `FixedPoint31::MulFractionSmall` does,
// so every vector width gives the same bytes as the scalar rule. A mix of two bytes lies between them, so
// the rows mixed along are bytes too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz {

// A fraction of 31 bits as two signed 16-bit halves, high x 2^16 + low, with which 16-bit lanes mix bytes
// exactly. A fraction within 2^15 of one, one itself included, takes any d of a byte mix whole, as
// 2^31 - 2^16 does, which keeps the high half below 2^15.
struct SplitFraction {
  int16_t high;
  int16_t low;

  static SplitFraction Of(uint32_t fraction) {
    if (fraction >= 0x80000000u - 0x8000u) fraction = 0x80000000u - 0x10000u;
    const uint32_t high = (fraction + 0x8000u) >> 16;
    return {static_cast<int16_t>(high), static_cast<int16_t>(static_cast<int32_t>(fraction - (high << 16)))};
  }
};

// The columns of a destination row of four-byte pixels laid out for the vector mix, two pixels at a time: the
// source bytes of a pair of pixels, the byte order that puts their left values into 16-bit lanes, and each
// lane's split fraction.
struct PixelPairColumns {
  static constexpr int kPairs = 1024;
  // When the two pixels' source columns lie at most 2 apart, one window of 16 bytes at `first` holds both
  // pairs of source pixels; otherwise the block takes 8 bytes at `first` and 8 at `second`.
  bool oneWindow = true;
  int vectorPairs = 0;  // the leading pairs that the vector mix may take; the scalar rule does the rest
  int32_t first[kPairs];
  int32_t second[kPairs];
  // For each pair, 16 bytes: the source byte of each of the eight channels' left values (the right ones lie
  // 4 further on), then the two pixels' high halves and their low halves of the split fractions.
  uint8_t block[kPairs][16];

  // `count` pixels at source columns column[i] (and the next) and fractions fraction[i], of a row `width`
  // pixels long.
  void Fill(const int32_t* column, const uint32_t* fraction, int count, int width);
};

// out[i] = mix of a[i] and b[i] at one fraction, as bytes.
void MixSmallBetween(const uint8_t* a, const uint8_t* b, uint32_t fraction, uint8_t* out, size_t count);

// out[i] = mix of row[column[i]] and row[column[i] + 1] at fraction[i]. `length` bytes of the row may be
// read. The same columns of `next`, the row to be mixed after this one, are fetched into the cache meanwhile.
void MixByteColumns(const uint8_t* row, const uint8_t* next, int32_t length, const int32_t* column,
                    const uint32_t* fraction, uint8_t* out, size_t count);

// The same for pixels of four bytes, each byte its own value: out[4i + k] mixes byte k of pixels column[i]
// and column[i] + 1 of the row at fraction[i], for the `count` pixels that `pairs` was filled with, and
// fetches `next` likewise.
void MixPixelColumns(const uint8_t* row, const uint8_t* next, const PixelPairColumns& pairs,
                     const int32_t* column, const uint32_t* fraction, uint8_t* out, size_t count);

}  // namespace qz
