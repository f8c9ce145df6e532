// Enhanced and Windows metafiles written word by word, as the published formats lay them out.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace qz::test {

// Hundredths of a millimetre in 96 pixels of the reference device (1920 pixels on 508 mm).
inline constexpr int32_t kInchInHundredths = 2540;

class EmfBytes {
 public:
  // A record of 32-bit words after its type and size.
  EmfBytes& Add(uint32_t type, std::initializer_list<int32_t> words) {
    std::vector<uint8_t> payload(words.size() * 4);
    if (!payload.empty()) std::memcpy(payload.data(), words.begin(), payload.size());
    return AddRaw(type, payload);
  }
  EmfBytes& AddRaw(uint32_t type, std::vector<uint8_t> payload) {
    payload.resize((payload.size() + 3) / 4 * 4);
    Word(type);
    Word(static_cast<uint32_t>(payload.size() + 8));
    records_.insert(records_.end(), payload.begin(), payload.end());
    ++count_;
    return *this;
  }

  // The whole file: a header with `frame` in hundredths of a millimetre, the records and the end.
  std::vector<uint8_t> Finish(int32_t frameRight, int32_t frameBottom, uint16_t handles = 4) {
    Add(14, {0, 16, 20});
    std::vector<uint8_t> file;
    auto put = [&](uint32_t word) {
      for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(word >> (8 * i)));
    };
    const uint32_t size = 88 + static_cast<uint32_t>(records_.size());
    for (const uint32_t word : {1u, 88u, 0u, 0u, uint32_t(frameRight * 96 / kInchInHundredths),
                                uint32_t(frameBottom * 96 / kInchInHundredths), 0u, 0u, uint32_t(frameRight),
                                uint32_t(frameBottom), 0x464D4520u, 0x10000u, size, count_ + 1}) {
      put(word);
    }
    put(handles);  // and the reserved half word
    for (const uint32_t word : {0u, 0u, 0u, 1920u, 1080u, 508u, 286u}) put(word);
    file.insert(file.end(), records_.begin(), records_.end());
    return file;
  }

 private:
  void Word(uint32_t word) {
    for (int i = 0; i < 4; ++i) records_.push_back(static_cast<uint8_t>(word >> (8 * i)));
  }

  std::vector<uint8_t> records_;
  uint32_t count_ = 0;
};

class WmfBytes {
 public:
  // A placeable header with the picture's box in units of `unitsPerInch`, or none.
  explicit WmfBytes(std::initializer_list<int16_t> box = {}, uint16_t unitsPerInch = 96, uint16_t objects = 4)
      : objects_(objects) {
    if (box.size() == 4) {
      Half(0xCDD7);
      Half(0x9AC6);
      Half(0);
      for (const int16_t v : box) Half(static_cast<uint16_t>(v));
      Half(unitsPerInch);
      Half(0);
      Half(0);
      Half(0);
    }
    headerAt_ = bytes_.size();
    for (const int half : {1, 9, 0x300, 0, 0, int{objects_}, 0, 0, 0}) Half(static_cast<uint16_t>(half));
  }

  // A record of 16-bit words after its size and function.
  WmfBytes& Add(uint16_t function, std::initializer_list<int16_t> words) {
    const uint32_t size = 3 + static_cast<uint32_t>(words.size());
    Half(static_cast<uint16_t>(size));
    Half(static_cast<uint16_t>(size >> 16));
    Half(function);
    for (const int16_t w : words) Half(static_cast<uint16_t>(w));
    return *this;
  }

  std::vector<uint8_t> Finish() {
    Add(0, {});
    return bytes_;
  }

 private:
  void Half(uint16_t half) {
    bytes_.push_back(static_cast<uint8_t>(half));
    bytes_.push_back(static_cast<uint8_t>(half >> 8));
  }

  std::vector<uint8_t> bytes_;
  size_t headerAt_ = 0;
  uint16_t objects_;
};

}  // namespace qz::test
