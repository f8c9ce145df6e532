// The run-length coding of one 8-bit bitmap row: runs of up to 255 equal pixels and absolute groups of 3 to
// 254 pixels, with stretches of short runs merged into groups where that costs fewer bytes.
#pragma once

#include <cstdint>
#include <span>

#include "core/memory.h"

namespace qz {

class Rle8RowEncoder {
 public:
  // For rows of `width` pixels, at least 1.
  explicit Rle8RowEncoder(uint32_t width);

  // Appends the coded row to `out`, without the row's end code.
  void Encode(std::span<const uint8_t> row, Vector<uint8_t>& out);

 private:
  void FindRuns(std::span<const uint8_t> row);
  void MergeShortRuns();
  void MarkLiteral(uint32_t from, uint32_t to);
  void Emit(std::span<const uint8_t> row, Vector<uint8_t>& out);

  // run_[p] >= 2: a run of equal pixels at p; 1: lit_[p] single pixels start at p. run_[width] = 0.
  Vector<uint32_t> run_;
  Vector<uint32_t> lit_;
  uint32_t width_;
};

}  // namespace qz
