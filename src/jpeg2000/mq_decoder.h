// The MQ arithmetic decoder (T.800 C.3) and the raw bit reader of the bypass mode (T.800 D.6). Past the end
// of its segment each reads 0xFF bytes, as the standard requires.
#pragma once

#include <cstdint>

#include "jpeg2000/mq_coder.h"

namespace qz::jp2 {

// The register C is held in 64 bits with the part that is compared with Qe (C_high) at the top and up to
// 48 bits of the segment loaded below it, so that a renormalisation is one shift and bytes are read a few
// at a time. Bits loaded early add in at the place where T.800 C.3.4 would add them later, so the decoded
// symbols are exactly those of the byte-at-a-time decoder.
class MqDecoder {
 public:
  void Start(const uint8_t* data, uint32_t length) {
    data_ = data;
    length_ = length;
    position_ = 0;
    c_ = uint64_t{length > 0 ? data[0] : 0xFFu} << kHighShift;
    ct_ = 0;
    Fill();
    c_ <<= 7;
    ct_ -= 7;
    a_ = 0x8000;
  }

  uint32_t Decode(MqEntry& context) {
    const MqEntry e = context;
    const uint32_t qe = e.qe;
    a_ -= qe;
    if ((c_ >> kHighShift) < qe) {
      // The less probable interval was taken, or exchanged with the more probable one when it is the larger.
      const bool exchanged = a_ < qe;
      const uint32_t d = e.mps ^ uint32_t(!exchanged);
      context = kMqEntries.entry[e.next[exchanged ? kAfterMps : kAfterLps]];
      a_ = qe;
      Renormalise();
      return d;
    }
    c_ -= uint64_t{qe} << kHighShift;
    if (a_ & 0x8000) return e.mps;
    const bool exchanged = a_ < qe;
    const uint32_t d = e.mps ^ uint32_t(exchanged);
    context = kMqEntries.entry[e.next[exchanged ? kAfterLps : kAfterMps]];
    Renormalise();
    return d;
  }

  // The same as `Decode`, without jumps that depend on the symbol: for contexts whose symbols are close to
  // random, where a mispredicted jump costs more than the work that this does in every case.
  uint32_t DecodeUnpredictable(MqEntry& context) {
    const MqEntry e = context;
    const uint32_t qe = e.qe;
    const uint32_t a = a_ - qe;
    const uint64_t qeHigh = uint64_t{qe} << kHighShift;
    // Masks rather than conditions, which the compiler would turn back into jumps. `lower`: all ones when
    // the sub-interval of size Qe was taken.
    const uint32_t lower = 0u - uint32_t(c_ < qeHigh);
    const uint32_t lps = (lower & 1) ^ uint32_t(a < qe);
    const uint32_t newA = a ^ ((a ^ qe) & lower);
    const uint64_t newC =
        c_ - (qeHigh & ~static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(lower))));
    const uint32_t shift = 15 - static_cast<uint32_t>(31 - __builtin_clz(newA));
    context = kMqEntries.entry[e.next[2 * lps + ((newA >> 15) ^ 1)]];
    a_ = newA << shift;
    c_ = newC << shift;
    ct_ -= static_cast<int32_t>(shift);
    if (ct_ < kFewestLoaded) Fill();
    return e.mps ^ lps;
  }

 private:
  static constexpr uint32_t kAfterMps = 1;
  static constexpr uint32_t kAfterLps = 2;
  static constexpr uint32_t kHighShift = 48;
  // Bits loaded below C_high; a renormalisation shifts by at most 15.
  static constexpr int32_t kMostLoaded = kHighShift;
  static constexpr int32_t kFewestLoaded = 16;

  struct Loaded {
    uint64_t c;
    uint32_t position;
    int32_t ct;
  };

  // Loads bytes behind the ones in C until no further byte fits: after 0xFF a byte above 0x8F is a marker
  // and yields 1 bits without being consumed, any other gives 7 bits. Out of line and on values, so that
  // the state stays in registers in the passes.
  [[gnu::noinline]] static Loaded Load(const uint8_t* data, uint32_t length, Loaded in) {
    auto byte = [&](uint32_t at) -> uint32_t { return at < length ? data[at] : 0xFF; };
    while (in.ct <= kMostLoaded - 8) {
      if (byte(in.position) == 0xFF) {
        if (byte(in.position + 1) > 0x8F) {
          in.c += uint64_t{0xFF} << (kHighShift - 8 - in.ct);
          in.ct += 8;
        } else {
          ++in.position;
          in.c += uint64_t{byte(in.position)} << (kHighShift - 7 - in.ct);
          in.ct += 7;
        }
      } else {
        ++in.position;
        in.c += uint64_t{byte(in.position)} << (kHighShift - 8 - in.ct);
        in.ct += 8;
      }
    }
    return in;
  }

  void Fill() {
    const Loaded out = Load(data_, length_, {c_, position_, ct_});
    c_ = out.c;
    position_ = out.position;
    ct_ = out.ct;
  }

  void Renormalise() {
    const uint32_t shift = static_cast<uint32_t>(__builtin_clz(a_)) - 16;
    a_ <<= shift;
    c_ <<= shift;
    ct_ -= static_cast<int32_t>(shift);
    if (ct_ < kFewestLoaded) Fill();
  }

  const uint8_t* data_ = nullptr;
  uint32_t length_ = 0;
  uint32_t position_ = 0;  // of the last byte loaded; may pass the end, where 0xFF is read
  uint32_t a_ = 0;
  uint64_t c_ = 0;
  int32_t ct_ = 0;  // bits loaded below C_high
};

class RawDecoder {
 public:
  void Start(const uint8_t* data, uint32_t length) {
    data_ = data;
    length_ = length;
    position_ = 0;
    byte_ = 0;
    ct_ = 0;
  }

  uint32_t Decode() {
    if (ct_ == 0) {
      const bool afterFF = byte_ == 0xFF;
      byte_ = position_ < length_ ? data_[position_++] : 0xFF;
      ct_ = afterFF ? 7 : 8;
    }
    return (byte_ >> --ct_) & 1;
  }

 private:
  const uint8_t* data_ = nullptr;
  uint32_t length_ = 0;
  uint32_t position_ = 0;
  uint32_t byte_ = 0;
  uint32_t ct_ = 0;
};

}  // namespace qz::jp2
