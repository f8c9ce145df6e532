// The MQ arithmetic encoder (T.800 C.2), writing into a buffer that grows as needed.
#pragma once

#include <bit>
#include <cstdint>

#include "core/memory.h"
#include "jpeg2000/mq_coder.h"

namespace qz::jp2 {

// The register C is held in 64 bits, so that a renormalisation is one shift of A and C however many
// doublings it takes. When CT runs out in the middle of one, the byte that T.800 C.2.6 would have taken out
// at that moment is taken from where the further doublings have moved it, so the codeword is exactly that
// of the bit-by-bit loop.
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

  void Encode(MqEntry& context, uint32_t symbol) {
    const MqEntry e = context;
    const uint32_t qe = e.qe;
    a_ -= qe;
    if (symbol == e.mps) {
      if ((a_ & 0x8000) != 0) {
        c_ += qe;
        return;
      }
      // The intervals are exchanged when the more probable one is the smaller.
      const bool exchanged = a_ < qe;
      c_ += exchanged ? 0 : qe;
      a_ = exchanged ? qe : a_;
      context = kMqEntries.entry[e.next[kAfterMps]];
    } else {
      const bool exchanged = a_ < qe;
      c_ += exchanged ? qe : 0;
      a_ = exchanged ? a_ : qe;
      context = kMqEntries.entry[e.next[kAfterLps]];
    }
    Renormalise();
  }

  // The same as `Encode`, without jumps that depend on the symbol: for contexts whose symbols are close to
  // random, where a mispredicted jump costs more than the work that this does in every case.
  void EncodeUnpredictable(MqEntry& context, uint32_t symbol) {
    const MqEntry e = context;
    const uint32_t qe = e.qe;
    const uint32_t a = a_ - qe;
    const uint32_t lps = symbol ^ e.mps;
    // All ones when the upper sub-interval is taken, C moving up by Qe and A keeping A - Qe: the more
    // probable symbol, or the less probable one when the intervals are exchanged. Masks rather than
    // conditions, which the compiler would turn back into jumps.
    const uint32_t upper = 0u - (lps ^ uint32_t(a < qe) ^ 1);
    const uint32_t newA = (a & upper) | (qe & ~upper);
    c_ += qe & upper;
    context = kMqEntries.entry[e.next[2 * lps + ((newA >> 15) ^ 1)]];
    const uint32_t shift = static_cast<uint32_t>(std::countl_zero(newA)) - 16;
    a_ = newA << shift;
    c_ <<= shift;
    ct_ -= static_cast<int32_t>(shift);
    if (ct_ <= 0) TakeBytes();
  }

  // The plain flush of T.800 C.2.9, without a final 0xFF.
  void Flush() {
    const uint64_t sum = c_ + a_;
    c_ |= 0xFFFF;
    if (c_ >= sum) c_ -= 0x8000;
    c_ <<= ct_;
    ct_ = 0;
    TakeBytes();
    c_ <<= ct_;
    ct_ = 0;
    TakeBytes();
    if ((*out_)[position_] != 0xFF) ++position_;
  }

  // Bytes of the codeword that are final so far; -1 before the first. After `Flush`, its length.
  int32_t emitted() const { return static_cast<int32_t>(position_) - 1; }
  const uint8_t* data() const { return out_->data() + 1; }

 private:
  static constexpr uint32_t kAfterMps = 1;
  static constexpr uint32_t kAfterLps = 2;

  void Renormalise() {
    const uint32_t shift = static_cast<uint32_t>(std::countl_zero(a_)) - 16;
    a_ <<= shift;
    c_ <<= shift;
    ct_ -= static_cast<int32_t>(shift);
    if (ct_ <= 0) TakeBytes();
  }

  struct Register {
    uint64_t c;
    uint32_t position;
    int32_t ct;
  };

  // The byte-outs of T.800 C.2.7 that CT has run down to, each at the moment it came due: -CT doublings
  // ago. Out of line and on values, so that the coder's state stays in registers in the passes.
  [[gnu::noinline]] static Register TakeBytes(Vector<uint8_t>* out, Register r) {
    do {
      const auto late = static_cast<uint32_t>(-r.ct);
      if (r.position + 2 >= out->size()) out->resize(out->size() * 2);
      uint8_t* b = out->data() + r.position;
      const uint64_t carry = uint64_t{0x8000000} << late;
      if (*b != 0xFF && (r.c & carry) != 0) {
        ++*b;
        r.c &= ~carry;
      }
      // After 0xFF the next byte takes 7 bits, leaving its top bit free for a carry.
      const uint32_t bits = *b == 0xFF ? 7 : 8;
      const uint32_t low = 27 - bits + late;
      b[1] = uint8_t(r.c >> low);
      r.c &= (uint64_t{1} << low) - 1;
      r.ct += static_cast<int32_t>(bits);
      ++r.position;
    } while (r.ct <= 0);
    return r;
  }

  void TakeBytes() {
    const Register r = TakeBytes(out_, {c_, position_, ct_});
    c_ = r.c;
    position_ = r.position;
    ct_ = r.ct;
  }

  Vector<uint8_t>* out_ = nullptr;
  uint32_t position_ = 0;  // of the last byte written, counted from the byte in front of the codeword
  uint32_t a_ = 0;
  uint64_t c_ = 0;
  int32_t ct_ = 0;
};

}  // namespace qz::jp2
