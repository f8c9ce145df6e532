// The MQ arithmetic decoder (T.800 C.3) and the raw bit reader of the bypass mode (T.800 D.6). Past the end
// of its segment each reads 0xFF bytes, as the standard requires.
#pragma once

#include <cstdint>

#include "jpeg2000/mq_coder.h"

namespace qz::jp2 {

// A probability state with its more probable symbol, as the decoder walks them: entry 2 x state + mps.
struct MqDecodeState {
  uint32_t qe;
  uint8_t mps;
  uint8_t nextMps;  // entries, the symbol switch already applied
  uint8_t nextLps;
};

constexpr auto MakeMqDecodeStates() {
  struct Table {
    MqDecodeState entry[94];
  } table{};
  for (uint32_t i = 0; i < 47; ++i) {
    const MqState& s = kMqStates[i];
    for (uint32_t mps = 0; mps < 2; ++mps) {
      table.entry[2 * i + mps] = {s.qe, uint8_t(mps), uint8_t(2 * s.nextMps + mps),
                                  uint8_t(2 * s.nextLps + (mps ^ s.switchMps))};
    }
  }
  return table;
}
inline constexpr auto kMqDecodeStates = MakeMqDecodeStates();

// The decoder's contexts, each a copy of its entry of `kMqDecodeStates`, so that the probability is one load
// away.
struct MqDecoderContexts {
  MqDecodeState state[kContextCount];

  // T.800 Table D.7.
  void Reset() {
    for (MqDecodeState& s : state) s = kMqDecodeStates.entry[0];
    state[0] = kMqDecodeStates.entry[2 * 4];
    state[kRunLengthContext] = kMqDecodeStates.entry[2 * 3];
    state[kUniformContext] = kMqDecodeStates.entry[2 * 46];
  }
};

class MqDecoder {
 public:
  void Start(const uint8_t* data, uint32_t length) {
    data_ = data;
    length_ = length;
    position_ = 0;
    c_ = uint32_t(Byte(0)) << 16;
    ByteIn();
    c_ <<= 7;
    ct_ -= 7;
    a_ = 0x8000;
  }

  uint32_t Decode(MqDecodeState& context) {
    const MqDecodeState e = context;
    const uint32_t qe = e.qe;
    a_ -= qe;
    if ((c_ >> 16) < qe) {
      // The less probable interval was taken, or exchanged with the more probable one when it is the larger.
      const bool exchanged = a_ < qe;
      const uint32_t d = e.mps ^ uint32_t(!exchanged);
      context = kMqDecodeStates.entry[exchanged ? e.nextMps : e.nextLps];
      a_ = qe;
      Renormalise();
      return d;
    }
    c_ -= qe << 16;
    if (a_ & 0x8000) return e.mps;
    const bool exchanged = a_ < qe;
    const uint32_t d = e.mps ^ uint32_t(exchanged);
    context = kMqDecodeStates.entry[exchanged ? e.nextLps : e.nextMps];
    Renormalise();
    return d;
  }

 private:
  uint8_t Byte(uint32_t ahead) const { return position_ + ahead < length_ ? data_[position_ + ahead] : 0xFF; }

  void ByteIn() {
    if (Byte(0) == 0xFF) {
      if (Byte(1) > 0x8F) {
        c_ += 0xFF00;
        ct_ = 8;
      } else {
        ++position_;
        c_ += uint32_t(Byte(0)) << 9;
        ct_ = 7;
      }
    } else {
      ++position_;
      c_ += uint32_t(Byte(0)) << 8;
      ct_ = 8;
    }
  }

  // Shifts as many bits at once as the byte in hand still holds.
  void Renormalise() {
    do {
      if (ct_ == 0) ByteIn();
      const uint32_t wanted = static_cast<uint32_t>(__builtin_clz(a_)) - 16;
      const uint32_t shift = wanted < ct_ ? wanted : ct_;
      a_ <<= shift;
      c_ <<= shift;
      ct_ -= shift;
    } while ((a_ & 0x8000) == 0);
  }

  const uint8_t* data_ = nullptr;
  uint32_t length_ = 0;
  uint32_t position_ = 0;  // may pass the end, where 0xFF is read
  uint32_t a_ = 0;
  uint32_t c_ = 0;
  uint32_t ct_ = 0;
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
