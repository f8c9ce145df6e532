#include "jpeg2000/mq_coder.h"

#include <algorithm>
#include <bit>

namespace qz::jp2 {
namespace {

constexpr int ZeroCodingContext(int h, int v, int d) {
  if (h == 2) return 8;
  if (h == 1) return v >= 1 ? 7 : d >= 1 ? 6 : 5;
  if (v == 2) return 4;
  if (v == 1) return 3;
  return d >= 2 ? 2 : d;
}

constexpr int DiagonalContext(int hv, int d) {
  if (d >= 3) return 8;
  if (d == 2) return hv >= 1 ? 7 : 6;
  if (d == 1) return hv >= 2 ? 5 : hv == 1 ? 4 : 3;
  return hv >= 2 ? 2 : hv;
}

constexpr ZeroCodingTable MakeZeroCodingTable() {
  ZeroCodingTable table{};
  for (uint32_t bits = 0; bits < 256; ++bits) {
    const int v = !!(bits & kSigN) + !!(bits & kSigS);
    const int h = !!(bits & kSigW) + !!(bits & kSigE);
    const int d = !!(bits & kSigNW) + !!(bits & kSigNE) + !!(bits & kSigSW) + !!(bits & kSigSE);
    table.context[kBandLL][bits] = uint8_t(ZeroCodingContext(h, v, d));
    table.context[kBandLH][bits] = uint8_t(ZeroCodingContext(h, v, d));
    table.context[kBandHL][bits] = uint8_t(ZeroCodingContext(v, h, d));
    table.context[kBandHH][bits] = uint8_t(DiagonalContext(h + v, d));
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
