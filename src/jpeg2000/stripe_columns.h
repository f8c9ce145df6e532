// The state that the block coder's passes keep: one word for each column of a stripe, so that a pass reads
// one word for four coefficients and skips a column when the word says that it has nothing to code.
// - bits 0-17: significance, three bits for each row from the one above the stripe (k = 0) to the one below
//   it (k = 5): bit 3k the column to the west, 3k + 1 the column itself, 3k + 2 the column to the east. A
//   coefficient that becomes significant sets its bits in the words of its own and its two neighbouring
//   columns, and in the stripe above or below when it lies on the stripe's edge.
// - bits 18-21: the rows visited in the current bit-plane (coded by its significance pass).
// - bits 22-25: the rows refined at least once.
// - bits 26-31: the signs of the column's own coefficients, rows -1 to 4, spread in the same way.
// The words of a code-block have a stripe of words above and below it, and a word left and right of each
// stripe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jpeg2000/mq_coder.h"

namespace qz::jp2 {

inline constexpr uint32_t kStripeHeight = 4;

inline constexpr uint32_t kSignificanceBits = 0x3FFFF;
inline constexpr uint32_t kRowBelowStripe = 0x7u << 15;
inline constexpr uint32_t kVisitedShift = 18;
inline constexpr uint32_t kRefinedShift = 22;
inline constexpr uint32_t kSignShift = 26;
inline constexpr uint32_t kVisitedBits = 0xFu << kVisitedShift;
inline constexpr uint32_t kOwnSignificance = (1u << 4) | (1u << 7) | (1u << 10) | (1u << 13);

// The neighbourhood of row r is the nine bits from 3r: NW, N, NE, W, the coefficient, E, SW, S, SE.
inline constexpr uint32_t kNear = 0x1FF;
inline constexpr uint32_t kNearN = 1u << 1;
inline constexpr uint32_t kNearW = 1u << 3;
inline constexpr uint32_t kNearSelf = 1u << 4;
inline constexpr uint32_t kNearE = 1u << 5;
inline constexpr uint32_t kNearS = 1u << 7;
inline constexpr uint32_t kNearSouth = 0x1C0;
inline constexpr uint32_t kNearNeighbours = kNear & ~kNearSelf;

// Zero-coding context per orientation and neighbourhood.
struct NeighbourhoodContexts {
  uint8_t context[4][512];
};

constexpr NeighbourhoodContexts MakeNeighbourhoodContexts() {
  NeighbourhoodContexts table{};
  for (uint32_t bits = 0; bits < 512; ++bits) {
    const int v = !!(bits & kNearN) + !!(bits & kNearS);
    const int h = !!(bits & kNearW) + !!(bits & kNearE);
    const int d = !!(bits & 1) + !!(bits & 4) + !!(bits & 0x40) + !!(bits & 0x100);
    table.context[kBandLL][bits] = ZeroCodingContext(h, v, d);
    table.context[kBandLH][bits] = ZeroCodingContext(h, v, d);
    table.context[kBandHL][bits] = ZeroCodingContext(v, h, d);
    table.context[kBandHH][bits] = DiagonalContext(h + v, d);
  }
  return table;
}

inline constexpr NeighbourhoodContexts kNeighbourhoodContexts = MakeNeighbourhoodContexts();

// One bit per row: significant.
inline uint32_t OwnSignificance(uint32_t w) {
  return ((w >> 4) & 1) | ((w >> 6) & 2) | ((w >> 8) & 4) | ((w >> 10) & 8);
}

// The neighbourhood of row r of a column whose word is `w`.
[[gnu::always_inline]] inline uint32_t Neighbourhood(uint32_t w, uint32_t r) {
  return (w >> (3 * r)) & kNear;
}

// The index of `SignCodingContexts` for row r of the column at `f`, whose word is `w`, from its
// neighbourhood `n`.
[[gnu::always_inline]] inline uint32_t SignIndex(const uint32_t* f, uint32_t w, uint32_t n, uint32_t r) {
  const uint32_t significance = ((n >> 1) & 1) | ((n >> 6) & 2) | ((n >> 1) & 4) | ((n >> 2) & 8);
  const uint32_t north = (w >> (kSignShift + r)) & 1;
  const uint32_t south = (w >> (kSignShift + 2 + r)) & 1;
  const uint32_t west = (f[-1] >> (kSignShift + 1 + r)) & 1;
  const uint32_t east = (f[1] >> (kSignShift + 1 + r)) & 1;
  return significance | north << 4 | south << 5 | west << 6 | east << 7;
}

// The refinement context of row r: 16 once refined, else 15 with a significant neighbour and 14 without.
[[gnu::always_inline]] inline uint32_t RefinementContext(uint32_t w, uint32_t n, uint32_t r) {
  const uint32_t refined = (w >> (kRefinedShift + r)) & 1;
  const uint32_t near = (n & kNearNeighbours) != 0;
  return 14 + (near | refined) + refined;
}

// Row r of the column at `f` (words `stride` apart), whose word the caller holds in `w`, has become
// significant.
[[gnu::always_inline]] inline void MarkSignificant(uint32_t* f, ptrdiff_t stride, uint32_t& w, uint32_t r,
                                                   uint32_t negative) {
  const ptrdiff_t s = stride;
  w |= (1u << (3 * r + 4)) | (negative << (kSignShift + 1 + r));
  f[-1] |= 1u << (3 * r + 5);
  f[1] |= 1u << (3 * r + 3);
  if (r == 0) {
    f[-s - 1] |= 1u << 17;
    f[-s] |= (1u << 16) | (negative << (kSignShift + 5));
    f[-s + 1] |= 1u << 15;
  } else if (r == kStripeHeight - 1) {
    f[s - 1] |= 1u << 2;
    f[s] |= (1u << 1) | (negative << kSignShift);
    f[s + 1] |= 1u << 0;
  }
}

}  // namespace qz::jp2
