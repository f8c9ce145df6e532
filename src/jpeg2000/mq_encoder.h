// The MQ arithmetic encoder (T.800 C.2), writing into a buffer that grows as needed.
#pragma once

#include <bit>
#include <cstdint>

#include "core/memory.h"
#include "jpeg2000/mq_coder.h"

namespace qz::jp2 {

class MqEncoder {
 public:
  // Starts a codeword in `out`, which keeps its capacity between code-blocks.
  void Start(Vector<uint8_t>* out) {
    out_ = out;
    if (out_->size() < 64) out_->resize(4096);
    // One byte in front of the codeword absorbs a carry that cannot reach it (T.800 C.2.8).
    (*out_)[0] = 0;
    position_ = 0;
    a_ = 0x8000;
    c_ = 0;
    ct_ = 12;
  }

  void Encode(uint8_t& context, uint32_t symbol) {
    const MqState& state = kMqStates[context & 0x7F];
    const uint32_t mps = context >> 7;
    const uint32_t qe = state.qe;
    a_ -= qe;
    if (symbol == mps) {
      if ((a_ & 0x8000) != 0) {
        c_ += qe;
        return;
      }
      // The intervals are exchanged when the more probable one is the smaller.
      const bool exchanged = a_ < qe;
      c_ += exchanged ? 0 : qe;
      a_ = exchanged ? qe : a_;
      context = uint8_t((context & 0x80) | state.nextMps);
    } else {
      const bool exchanged = a_ < qe;
      c_ += exchanged ? qe : 0;
      a_ = exchanged ? a_ : qe;
      context = uint8_t(((mps ^ state.switchMps) << 7) | state.nextLps);
    }
    Renormalise();
  }

  // The plain flush of T.800 C.2.9, without a final 0xFF.
  void Flush() {
    const uint32_t sum = c_ + a_;
    c_ |= 0xFFFF;
    if (c_ >= sum) c_ -= 0x8000;
    c_ <<= ct_;
    ByteOut();
    c_ <<= ct_;
    ByteOut();
    if ((*out_)[position_] != 0xFF) ++position_;
  }

  // Bytes of the codeword that are final so far; -1 before the first. After `Flush`, its length.
  int32_t emitted() const { return static_cast<int32_t>(position_) - 1; }
  const uint8_t* data() const { return out_->data() + 1; }

 private:
  // Doubles A and C until A reaches 0x8000, a byte out whenever CT runs down, as the bit-by-bit loop of
  // T.800 C.2.6 does: the shifts are taken as many at a time as the leading zeros of A and CT allow.
  void Renormalise() {
    uint32_t shift = static_cast<uint32_t>(std::countl_zero(a_)) - 16;
    while (shift >= ct_) {
      a_ <<= ct_;
      c_ <<= ct_;
      shift -= ct_;
      ByteOut();
    }
    a_ <<= shift;
    c_ <<= shift;
    ct_ -= shift;
  }

  void ByteOut() {
    if (position_ + 2 >= out_->size()) out_->resize(out_->size() * 2);
    uint8_t* b = out_->data() + position_;
    if (*b == 0xFF) {
      b[1] = uint8_t(c_ >> 20);
      c_ &= 0xFFFFF;
      ct_ = 7;
    } else if ((c_ & 0x8000000) == 0) {
      b[1] = uint8_t(c_ >> 19);
      c_ &= 0x7FFFF;
      ct_ = 8;
    } else {
      ++*b;
      if (*b == 0xFF) {
        c_ &= 0x7FFFFFF;
        b[1] = uint8_t(c_ >> 20);
        c_ &= 0xFFFFF;
        ct_ = 7;
      } else {
        b[1] = uint8_t(c_ >> 19);
        c_ &= 0x7FFFF;
        ct_ = 8;
      }
    }
    ++position_;
  }

  Vector<uint8_t>* out_ = nullptr;
  uint32_t position_ = 0;  // of the last byte written, counted from the byte in front of the codeword
  uint32_t a_ = 0;
  uint32_t c_ = 0;
  uint32_t ct_ = 0;
};

}  // namespace qz::jp2
