#include "jpeg2000/mq_coder.h"

#include <algorithm>
#include <bit>

namespace qz::jp2 {
namespace {

// The bits of the sign-coding index: the significance of each of the four nearest neighbours.
constexpr uint32_t kSigN = 1u << 0;
constexpr uint32_t kSigS = 1u << 1;
constexpr uint32_t kSigW = 1u << 2;
constexpr uint32_t kSigE = 1u << 3;

constexpr int Contribution(uint32_t index, uint32_t significant, uint32_t negative) {
  if (!(index & significant)) return 0;
  return (index & (negative << 4)) ? -1 : 1;
}

struct SignCodingTable {
  SignCoding entry[256];
};

constexpr SignCodingTable MakeSignCodingTable() {
  SignCodingTable table{};
  for (uint32_t index = 0; index < 256; ++index) {
    const int h = std::clamp(Contribution(index, kSigW, kSigW) + Contribution(index, kSigE, kSigE), -1, 1);
    const int v = std::clamp(Contribution(index, kSigN, kSigN) + Contribution(index, kSigS, kSigS), -1, 1);
    // Table D.3: a negative horizontal contribution, or none with a negative vertical one, flips the sign.
    const bool flip = h < 0 || (h == 0 && v < 0);
    const int hh = flip ? -h : h;
    const int vv = flip ? -v : v;
    const int context = hh == 0 ? (vv == 0 ? 9 : 10) : 12 + vv;
    table.entry[index] = {uint8_t(context), uint8_t(flip)};
  }
  return table;
}

constexpr SignCodingTable kSignCoding = MakeSignCodingTable();

}  // namespace

const SignCoding* SignCodingContexts() { return kSignCoding.entry; }

}  // namespace qz::jp2
