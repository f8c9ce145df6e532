#include "jpeg2000/mq_coder.h"

#include <algorithm>
#include <bit>

namespace qz::jp2 {
namespace {

constexpr ZeroCodingTable MakeZeroCodingTable() {
  ZeroCodingTable table{};
  for (uint32_t bits = 0; bits < 256; ++bits) {
    const int v = !!(bits & kSigN) + !!(bits & kSigS);
    const int h = !!(bits & kSigW) + !!(bits & kSigE);
    const int d = !!(bits & kSigNW) + !!(bits & kSigNE) + !!(bits & kSigSW) + !!(bits & kSigSE);
    table.context[kBandLL][bits] = ZeroCodingContext(h, v, d);
    table.context[kBandLH][bits] = ZeroCodingContext(h, v, d);
    table.context[kBandHL][bits] = ZeroCodingContext(v, h, d);
    table.context[kBandHH][bits] = DiagonalContext(h + v, d);
  }
  return table;
}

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

constexpr ZeroCodingTable kZeroCoding = MakeZeroCodingTable();
constexpr SignCodingTable kSignCoding = MakeSignCodingTable();

}  // namespace

const ZeroCodingTable& ZeroCodingContexts() { return kZeroCoding; }
const SignCoding* SignCodingContexts() { return kSignCoding.entry; }

}  // namespace qz::jp2
