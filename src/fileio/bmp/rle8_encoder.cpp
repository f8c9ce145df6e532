/*
 * Codes one row in three passes over two tables indexed by pixel position. FindRuns splits the row
 * into runs and groups of single pixels, MergeShortRuns rewrites stretches that are cheaper as
 * literals, and Emit turns the tables into bytes. The passes must run in this order, and the
 * tables are reused for the next row.
 */
#include "fileio/bmp/rle8_encoder.h"

namespace qz {
namespace {

constexpr uint32_t kLongestRun = 255;
constexpr uint32_t kLongestGroup = 254;

// The bytes that `a` pixels cost as absolute groups.
uint32_t LiteralCost(uint32_t a) {
  // Five pixels cost 5 + 1 + 2 = 8 bytes: two for the code, five pixels, one filler. A single
  // leftover costs two, as a run of 1: 255 pixels give 258.
  return a + (a % 2) + 2 * (a / kLongestGroup) + (a % kLongestGroup >= 2 ? 2 : 0);
}

}  // namespace

// The extra run_ entry stays 0 and stops the walks at the row's end.
Rle8RowEncoder::Rle8RowEncoder(uint32_t width) : run_(width + 1, 0), lit_(width, 0), width_(width) {}

void Rle8RowEncoder::Encode(std::span<const uint8_t> row, Vector<uint8_t>& out) {
  if (width_ == 1) {
    out.insert(out.end(), {1, row[0]});
    return;
  }
  FindRuns(row);
  MergeShortRuns();
  Emit(row, out);
}

// 7 7 7 1 2 gives run_[0] = 3, then run_[3] = 1 with lit_[3] = 2.
void Rle8RowEncoder::FindRuns(std::span<const uint8_t> row) {
  std::fill(run_.begin(), run_.end(), 0);
  run_[0] = 1;
  lit_[0] = 1;
  uint8_t current = row[0];
  uint32_t r = 0;
  uint32_t l = 0;
  for (uint32_t i = 1; i < width_; ++i) {
    if (row[i] == current) {
      if (run_[r] == kLongestRun) {
        run_[i] = 1;
        lit_[i] = 1;
        r = l = i;
      } else {
        // The run's first pixel leaves the literal group.
        if (run_[r] == 1) --lit_[l];
        ++run_[r];
      }
      continue;
    }
    if (run_[r] < 2 && lit_[l] != kLongestGroup) {
      ++lit_[l];
    } else {
      l = i;
      lit_[i] = 1;
    }
    run_[i] = 1;
    current = row[i];
    r = i;
  }
}

void Rle8RowEncoder::MarkLiteral(uint32_t from, uint32_t to) {
  while (to - from > kLongestGroup) {
    run_[from] = 1;
    lit_[from] = kLongestGroup;
    from += kLongestGroup;
  }
  run_[from] = 1;
  lit_[from] = to - from;
}

void Rle8RowEncoder::MergeShortRuns() {
  uint32_t s = 0;
  uint32_t a = 0;
  uint32_t k = 0;
  uint32_t p = 0;
  while (p < width_ && run_[p] != 0) {
    if (run_[p] == 1) {
      const uint32_t n = lit_[p];
      if (n == 0) break;
      k += n == 1 ? 2 : 2 + n + n % 2;
      a += n;
      p += n;
      // Here s starts the stretch, a counts its pixels and k its bytes as coded. 1 2 3 5 5 6 7 8
      // costs 6 + 2 + 6 = 14 in parts but 10 as one group, so it is merged.
      if (LiteralCost(a) < k) {
        MarkLiteral(s, p);
        // The count goes on from the stretch as it was, as the coder always has.
        k = LiteralCost(a);
        s = p;
      }
    } else {
      const uint32_t n = run_[p];
      if (k + 2 < LiteralCost(a)) {
        a = 0;
        k = 0;
        s = p;
      }
      a += n;
      p += n;
      k += 2;
    }
  }
  if (s < p && LiteralCost(a) < k) MarkLiteral(s, p);
}

void Rle8RowEncoder::Emit(std::span<const uint8_t> row, Vector<uint8_t>& out) {
  uint32_t pending = 0;
  uint32_t source = 0;
  const auto writeGroup = [&](uint32_t n) {
    // Counts 0 to 2 after a zero are escape codes, so one or two pixels are written as runs of 1.
    if (n <= 2) {
      for (uint32_t i = 0; i < n; ++i) out.insert(out.end(), {1, row[source + i]});
    } else {
      out.insert(out.end(), {0, static_cast<uint8_t>(n)});
      out.insert(out.end(), row.begin() + source, row.begin() + source + n);
      if (n % 2) out.push_back(0);
    }
    source += n;
  };
  uint32_t p = 0;
  while (p < width_ && run_[p] != 0) {
    if (run_[p] >= 2) {
      if (pending > 0) {
        writeGroup(pending);
        pending = 0;
      }
      out.insert(out.end(), {static_cast<uint8_t>(run_[p]), row[source]});
      source += run_[p];
      p += run_[p];
      continue;
    }
    const uint32_t n = lit_[p];
    if (n == 0) break;
    pending += n;
    // At most 253 pixels were pending and n is at most 254, so one full group brings the count
    // below the limit again.
    if (pending >= kLongestGroup) {
      writeGroup(kLongestGroup);
      pending -= kLongestGroup;
    }
    p += n;
  }
  if (pending > 0) writeGroup(pending);
}

}  // namespace qz
