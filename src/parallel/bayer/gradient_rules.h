// Demosaicing over a variable number of gradients, for one pixel at least two pixels from every edge.
//
// Eight directional gradients are measured over the 5 x 5 neighbourhood from seven terms that each source
// sample contributes (kept for three rows at a time in a ring). The directions below a threshold are kept,
// and each missing colour is the centre sample plus the mean colour difference along them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace qz {

inline constexpr int kGradientTerms = 7;

// Where the terms of one row are kept: for each term the entries of its n columns, 1 to w - 2 of the row,
// counted from 0. Each term holds the entries of the even columns first and those of the odd ones after
// them, so that the vector rules, which take pixels in pairs, read each pixel of the pairs with plain loads.
template <class Term>
struct TermRow {
  Term* slot;
  size_t n;

  // Term t of entry i, and the entries i, i + 2, i + 4, ... from there.
  Term* At(size_t t, size_t i) const { return slot + t * n + (i % 2 ? (n + 1) / 2 + i / 2 : i / 2); }
  operator TermRow<const Term>() const { return {slot, n}; }
};

// The seven terms of the entries i = first, first + step, ... before `last`, entry i being the sample
// `row[i]` (column i + 1 of the row).
template <class Sample, class Term>
void ComputeGradientTerms(const Sample* row, ptrdiff_t stride, const TermRow<Term>& terms, size_t first,
                          size_t last, size_t step = 1) {
  for (size_t i = first; i < last; i += step) {
    const Sample* p = row + i;
    const int32_t u = p[-stride], d = p[stride], l = p[-1], r = p[1];
    const int32_t ul = p[-stride - 1], ur = p[-stride + 1], dl = p[stride - 1], dr = p[stride + 1];
    const int32_t rising = 2 * std::abs(ur - dl);
    const int32_t falling = 2 * std::abs(ul - dr);
    const int32_t values[kGradientTerms] = {2 * std::abs(u - d) + std::abs(ul - dl) + std::abs(ur - dr),
                                            2 * std::abs(l - r) + std::abs(ul - ur) + std::abs(dl - dr),
                                            rising,
                                            falling,
                                            rising + std::abs(u - l) + std::abs(d - r),
                                            falling + std::abs(u - r) + std::abs(d - l),
                                            (u + d + l + r) >> 1};
    for (int t = 0; t < kGradientTerms; ++t) *terms.At(t, i) = static_cast<Term>(values[t]);
  }
}

// The kept directions and the two colour differences of one pixel, before they are scaled by 1 / 2n.
// At a colour centre: green and the opposite colour, each against the centre's colour. At a green centre:
// the row's own colour and the other one, each against green.
struct GradientDifferences {
  int32_t kept;
  int32_t first;
  int32_t second;
};

// `up`, `row` and `down` hold the terms of the three rows; `entry` is the centre's.
template <class Sample, class Term>
GradientDifferences GradientPixel(const Sample* c, ptrdiff_t s, const TermRow<const Term>& up,
                                  const TermRow<const Term>& row, const TermRow<const Term>& down,
                                  size_t entry, bool green) {
  auto t = [entry](const TermRow<const Term>& terms, int term, ptrdiff_t dx) {
    return static_cast<int32_t>(*terms.At(term, entry + dx));
  };
  auto p = [c, s](ptrdiff_t dy, ptrdiff_t dx) { return static_cast<int32_t>(c[dy * s + dx]); };

  int32_t gradients[8];
  gradients[0] = t(row, 0, 0) + t(up, 0, 0);    // N
  gradients[1] = t(row, 0, 0) + t(down, 0, 0);  // S
  gradients[2] = t(row, 1, 0) + t(row, 1, -1);  // W
  gradients[3] = t(row, 1, 0) + t(row, 1, 1);   // E
  if (!green) {
    gradients[4] = t(row, 4, 0) + t(up, 4, 1);     // NE
    gradients[5] = t(row, 4, 0) + t(down, 4, -1);  // SW
    gradients[6] = t(row, 5, 0) + t(up, 5, -1);    // NW
    gradients[7] = t(row, 5, 0) + t(down, 5, 1);   // SE
  } else {
    gradients[4] = t(up, 2, 0) + t(up, 2, 1) + t(row, 2, 0) + t(row, 2, 1);
    gradients[5] = t(row, 2, -1) + t(row, 2, 0) + t(down, 2, -1) + t(down, 2, 0);
    gradients[6] = t(up, 3, -1) + t(up, 3, 0) + t(row, 3, -1) + t(row, 3, 0);
    gradients[7] = t(row, 3, 0) + t(row, 3, 1) + t(down, 3, 0) + t(down, 3, 1);
  }
  const auto [low, high] = std::minmax_element(gradients, gradients + 8);
  const int32_t threshold = *low + std::max(1, *high / 2);

  // Each direction's contribution to the three sums, in the order of the gradients.
  const int32_t centre = p(0, 0);
  int32_t sums[3][8];
  if (!green) {
    const int32_t rows[8][3] = {
        {centre + p(-2, 0), 2 * p(-1, 0), p(-1, -1) + p(-1, 1)},
        {centre + p(2, 0), 2 * p(1, 0), p(1, -1) + p(1, 1)},
        {centre + p(0, -2), 2 * p(0, -1), p(-1, -1) + p(1, -1)},
        {centre + p(0, 2), 2 * p(0, 1), p(-1, 1) + p(1, 1)},
        {centre + p(-2, 2), t(up, 6, 1), 2 * p(-1, 1)},
        {centre + p(2, -2), t(down, 6, -1), 2 * p(1, -1)},
        {centre + p(-2, -2), t(up, 6, -1), 2 * p(-1, -1)},
        {centre + p(2, 2), t(down, 6, 1), 2 * p(1, 1)},
    };
    for (int k = 0; k < 8; ++k)
      for (int j = 0; j < 3; ++j) sums[j][k] = rows[k][j];
  } else {
    const int32_t rows[8][3] = {
        {p(-2, -1) + p(-2, 1), centre + p(-2, 0), 2 * p(-1, 0)},
        {p(2, -1) + p(2, 1), centre + p(2, 0), 2 * p(1, 0)},
        {2 * p(0, -1), centre + p(0, -2), p(-1, -2) + p(1, -2)},
        {2 * p(0, 1), centre + p(0, 2), p(-1, 2) + p(1, 2)},
        {p(0, 1) + p(-2, 1), 2 * p(-1, 1), p(-1, 0) + p(-1, 2)},
        {p(0, -1) + p(2, -1), 2 * p(1, -1), p(1, 0) + p(1, -2)},
        {p(0, -1) + p(-2, -1), 2 * p(-1, -1), p(-1, 0) + p(-1, -2)},
        {p(0, 1) + p(2, 1), 2 * p(1, 1), p(1, 0) + p(1, 2)},
    };
    for (int k = 0; k < 8; ++k)
      for (int j = 0; j < 3; ++j) sums[j][k] = rows[k][j];
  }
  int32_t total[3] = {0, 0, 0};
  int32_t kept = 0;
  for (int k = 0; k < 8; ++k) {
    if (gradients[k] >= threshold) continue;
    ++kept;
    for (int j = 0; j < 3; ++j) total[j] += sums[j][k];
  }
  // Colour centre: sums C, G, O. Green centre: A, G, B.
  if (!green) return {kept, total[1] - total[0], total[2] - total[0]};
  return {kept, total[0] - total[1], total[2] - total[1]};
}

// The scalar rule: 1 / 2n from a table of doubles, halves away from zero. Entry 7 is 0.0714286 in single
// precision, not 1 / 14.
inline int32_t ScalarGradientRound(int32_t difference, int32_t kept) {
  static constexpr double kScale[9] = {0,
                                       0.5,
                                       0.25,
                                       0.1666666716337204,
                                       0.125,
                                       0.10000000149011612,
                                       0.0833333358168602,
                                       0.07142859697341919,
                                       0.0625};
  const double product = difference * kScale[kept];
  return static_cast<int32_t>(product >= 0 ? std::trunc(product + 0.5) : std::trunc(product - 0.5));
}

// The vector rule: 0.5 / n and the product in single precision, rounded in the current rounding mode.
inline int32_t VectorGradientRound(int32_t difference, int32_t kept) {
  const float scale = 0.5f / static_cast<float>(kept);
  return static_cast<int32_t>(std::lrintf(static_cast<float>(difference) * scale));
}

}  // namespace qz
