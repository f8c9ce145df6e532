// The MQ arithmetic decoder (T.800 C.3) and the raw bit reader of the bypass mode (T.800 D.6). Past the end
// of its segment each reads 0xFF bytes, as the standard requires.
#pragma once

#include <cstdint>

#include "jpeg2000/mq_coder.h"

namespace qz::jp2 {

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

  uint32_t Decode(uint8_t& context) {
    const MqState& state = kMqStates[context & 0x7F];
    const uint32_t qe = state.qe;
    uint32_t mps = context >> 7;
    uint32_t d;
    a_ -= qe;
    if ((c_ >> 16) < qe) {
      // The less probable interval was taken, or exchanged with the more probable one.
      if (a_ < qe) {
        d = mps;
        context = uint8_t((mps << 7) | state.nextMps);
      } else {
        d = mps ^ 1;
        context = uint8_t(((mps ^ state.switchMps) << 7) | state.nextLps);
      }
      a_ = qe;
      Renormalise();
      return d;
    }
    c_ -= qe << 16;
    if (a_ & 0x8000) return mps;
    if (a_ < qe) {
      d = mps ^ 1;
      context = uint8_t(((mps ^ state.switchMps) << 7) | state.nextLps);
    } else {
      d = mps;
      context = uint8_t((mps << 7) | state.nextMps);
    }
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

  void Renormalise() {
    do {
      if (ct_ == 0) ByteIn();
      a_ <<= 1;
      c_ <<= 1;
      --ct_;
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
