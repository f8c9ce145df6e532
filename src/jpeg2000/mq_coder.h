// The probability states of the MQ arithmetic coder and the contexts of the block coder (T.800 C.2, D.3).
#pragma once

#include <cstdint>

namespace qz::jp2 {

struct MqState {
  uint16_t qe;
  uint8_t nextMps;
  uint8_t nextLps;
  uint8_t switchMps;
};

inline constexpr MqState kMqStates[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

// Contexts: zero coding 0-8, sign coding 9-13, magnitude refinement 14-16, run length, uniform.
inline constexpr int kContextCount = 19;
inline constexpr int kRunLengthContext = 17;
inline constexpr int kUniformContext = 18;

// A probability state with its more probable symbol, as the coders walk them: entry 2 x state + mps.
struct MqEntry {
  uint16_t qe;
  uint8_t mps;
  // The entry that follows, by 2 x (the less probable symbol was coded) + (the interval was
  // renormalised): this entry, the successor after the more probable symbol, the one after the less
  // probable symbol twice. The symbol switch is already applied.
  uint8_t next[4];
};
static_assert(sizeof(MqEntry) == 8);

constexpr auto MakeMqEntries() {
  struct Table {
    MqEntry entry[94];
  } table{};
  for (uint32_t i = 0; i < 47; ++i) {
    const MqState& s = kMqStates[i];
    for (uint32_t mps = 0; mps < 2; ++mps) {
      const auto lps = uint8_t(2 * s.nextLps + (mps ^ s.switchMps));
      table.entry[2 * i + mps] = {
          s.qe, uint8_t(mps), {uint8_t(2 * i + mps), uint8_t(2 * s.nextMps + mps), lps, lps}};
    }
  }
  return table;
}
inline constexpr auto kMqEntries = MakeMqEntries();

// The contexts, each a copy of its entry of `kMqEntries`, so that the probability is one load
// away.
struct MqContexts {
  MqEntry state[kContextCount];

  // T.800 Table D.7.
  void Reset() {
    for (MqEntry& s : state) s = kMqEntries.entry[0];
    state[0] = kMqEntries.entry[2 * 4];
    state[kRunLengthContext] = kMqEntries.entry[2 * 3];
    state[kUniformContext] = kMqEntries.entry[2 * 46];
  }
};

// Band orientation as the block coder takes it.
enum BandOrientation : uint32_t { kBandLL = 0, kBandLH = 1, kBandHL = 2, kBandHH = 3 };

// The zero-coding context of T.800 Table D.1 from the counts of significant horizontal, vertical and
// diagonal neighbours: `ZeroCodingContext(h, v, d)` for LL and LH bands, with h and v exchanged for HL,
// `DiagonalContext(h + v, d)` for HH.
constexpr uint8_t ZeroCodingContext(int h, int v, int d) {
  if (h == 2) return 8;
  if (h == 1) return v >= 1 ? 7 : d >= 1 ? 6 : 5;
  if (v == 2) return 4;
  if (v == 1) return 3;
  return d >= 2 ? 2 : uint8_t(d);
}

constexpr uint8_t DiagonalContext(int hv, int d) {
  if (d >= 3) return 8;
  if (d == 2) return hv >= 1 ? 7 : 6;
  if (d == 1) return hv >= 2 ? 5 : hv == 1 ? 4 : 3;
  return hv >= 2 ? 2 : uint8_t(hv);
}

// Sign-coding context and the bit that the sign is combined with, per the significance of the neighbours
// N, S, W, E in bits 0-3 and their signs in bits 4-7 (T.800 Table D.3).
struct SignCoding {
  uint8_t context;
  uint8_t flip;
};
const SignCoding* SignCodingContexts();

}  // namespace qz::jp2
