// The block coder of T.800 Annex D with every code-block style option off: one codeword per code-block,
// terminated once after its last pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/memory.h"
#include "jpeg2000/mq_coder.h"

namespace qz::jp2 {

struct CodedPass {
  uint32_t endOffset;  // truncation length: the bytes that decode every pass up to this one
  double distortion;   // reduction of the squared error by every pass up to this one, in units of q
};

// The state of one code-block at a time, reused from block to block by one caller.
class BlockEncoder {
 public:
  // Codes the quantisation indices of one code-block. Returns K, the number of magnitude bit-planes of its
  // largest index; a block of zeros has none and no passes. Distortions are computed only when measured.
  uint32_t Encode(const int32_t* samples, ptrdiff_t stride, uint32_t width, uint32_t height,
                  BandOrientation orientation, bool measureDistortion);

  std::span<const uint8_t> bytes() const { return {coded_.data() + 1, length_}; }
  std::span<const CodedPass> passes() const { return {passes_.data(), passes_.size()}; }

 private:
  Vector<uint32_t> flags_;       // one word per stripe column
  Vector<uint32_t> magnitudes_;  // the four of each stripe column side by side, in coding order
  Vector<uint8_t> coded_;
  Vector<CodedPass> passes_;
  uint32_t length_ = 0;
};

}  // namespace qz::jp2
