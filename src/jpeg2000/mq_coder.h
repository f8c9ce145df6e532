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

// A context's state index with its more probable symbol in bit 7.
struct MqContexts {
  uint8_t state[kContextCount];

  // T.800 Table D.7.
  void Reset() {
    for (uint8_t& s : state) s = 0;
    state[0] = 4;
    state[kRunLengthContext] = 3;
    state[kUniformContext] = 46;
  }
};

// The flag word of one coefficient. The low byte tells which of its eight neighbours are significant, the
// next four bits which of the four nearest are negative.
inline constexpr uint32_t kSigN = 1u << 0;
inline constexpr uint32_t kSigS = 1u << 1;
inline constexpr uint32_t kSigW = 1u << 2;
inline constexpr uint32_t kSigE = 1u << 3;
inline constexpr uint32_t kSigNW = 1u << 4;
inline constexpr uint32_t kSigNE = 1u << 5;
inline constexpr uint32_t kSigSW = 1u << 6;
inline constexpr uint32_t kSigSE = 1u << 7;
inline constexpr uint32_t kNegN = 1u << 8;
inline constexpr uint32_t kNegS = 1u << 9;
inline constexpr uint32_t kNegW = 1u << 10;
inline constexpr uint32_t kNegE = 1u << 11;
inline constexpr uint32_t kSignificant = 1u << 12;
inline constexpr uint32_t kRefined = 1u << 13;
inline constexpr uint32_t kVisited = 1u << 14;
inline constexpr uint32_t kNegative = 1u << 15;  // of the coefficient itself

inline constexpr uint32_t kNeighbourSignificance = 0xFF;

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

// Zero-coding context per orientation and neighbour byte (T.800 Table D.1).
struct ZeroCodingTable {
  uint8_t context[4][256];
};
const ZeroCodingTable& ZeroCodingContexts();

// Sign-coding context and the bit that the sign is combined with, per the neighbour bits 0-11 shifted
// together: significance of N, S, W, E in bits 0-3 and their signs in bits 4-7 (T.800 Table D.3).
struct SignCoding {
  uint8_t context;
  uint8_t flip;
};
const SignCoding* SignCodingContexts();

inline uint32_t SignCodingIndex(uint32_t flags) {
  return (flags & (kSigN | kSigS | kSigW | kSigE)) | ((flags >> 4) & 0xF0);
}

inline int RefinementContext(uint32_t flags) {
  if (flags & kRefined) return 16;
  return (flags & kNeighbourSignificance) ? 15 : 14;
}

}  // namespace qz::jp2
