// What every demosaicing kernel shares: the request, the row phase, the fixed-point gains and the choice
// between the scalar rules and the vector rules.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "qzocore/image.h"

namespace qz {

// Which rules the interior of a row follows. The vector rules round where the scalar ones truncate; on a
// processor limited to SSE2 they lose the lowest bit of some 16-bit results.
enum class RowRules : uint8_t { kScalar, kVectorSse2, kVectorSse41 };

// Read once for each call, after the settings are filled in.
RowRules CurrentRowRules();

// The request, as the drivers see it. Shared read-only by every piece of the loop.
struct BayerParams {
  double redGain = 1;
  double greenGain = 1;
  double blueGain = 1;
  uint32_t shift = 8;           // 16 - bit depth, on the 16-bit paths
  bool keepSourceRange = true;  // RGBU64 output: channels in the source's range rather than the full 16 bits
  void* destination = nullptr;
  const void* source = nullptr;
  uint32_t height = 0;
  uint32_t width = 0;
  uint32_t destinationLineWidth = 0;  // pixels
  uint32_t sourceLineWidth = 0;       // samples
  uint32_t pattern = 0;
  ImageType destinationType = QZ_IMAGE_RGB32;
  RowRules rules = RowRules::kScalar;
};

// The gain of a channel with 10 fraction bits: 1.0 is 1024, 3.999 is 4095.
inline uint32_t FixedPointGain(double gain) { return static_cast<uint32_t>(gain * 1024 + 0.5); }

// The factors by channel: blue, green, red, as the channels of an output pixel.
struct ChannelFactors {
  uint32_t byChannel[3];

  static ChannelFactors Of(const BayerParams& params) {
    return {
        {FixedPointGain(params.blueGain), FixedPointGain(params.greenGain), FixedPointGain(params.redGain)}};
  }
  bool Unit() const { return byChannel[0] == 1024 && byChannel[1] == 1024 && byChannel[2] == 1024; }
};

// Whether column 0 of a row is green, and where the row's own colour lies from green in a pixel: -1 blue,
// +1 red. Both flip from row to row; the green flag also from column to column.
struct RowPhase {
  bool green = true;
  int direction = -1;

  static RowPhase OfRow(uint32_t pattern, size_t row) {
    const RowPhase first{pattern <= 1, pattern == 0 || pattern == 2 ? -1 : 1};
    return row % 2 ? first.Next() : first;
  }
  RowPhase Next() const { return {!green, -direction}; }
  bool GreenAt(size_t column) const { return green != (column % 2 != 0); }
};

// The output pixel's channels: blue, green, red, then one that is always 0.
template <class Channel>
void StorePixel(Channel* pixel, int direction, uint32_t own, uint32_t green, uint32_t other) {
  pixel[1 + direction] = static_cast<Channel>(own);
  pixel[1] = static_cast<Channel>(green);
  pixel[1 - direction] = static_cast<Channel>(other);
  pixel[3] = 0;
}

// What the 16-bit paths write for a 16-bit working value.
enum class Output16 : uint8_t { kRgb32, kRgbU64Shifted, kRgbU64 };

inline uint32_t OutputValue(Output16 output, uint32_t value, uint32_t shift) {
  switch (output) {
    case Output16::kRgb32:
      return value >> 8;
    case Output16::kRgbU64Shifted:
      return value >> shift;
    case Output16::kRgbU64:
      break;
  }
  return value;
}

// The 16-bit narrowing of the vector rules: limited to 65535, and on SSE2 halved, limited to the signed
// range and doubled.
inline uint32_t Narrow16(RowRules rules, int64_t value) {
  if (value < 0) value = 0;
  if (rules == RowRules::kVectorSse2) return value > 65535 ? 65534 : static_cast<uint32_t>(value) & ~1U;
  return value > 65535 ? 65535 : static_cast<uint32_t>(value);
}

// A core's share of the destination is written past the caches once it reaches this many bytes, well
// beyond a core's own caches: stored through them, it would first be read in, and would push the source
// out. A smaller share stays in the shared cache, which the cores fill faster together, and where the next
// stage finds it.
inline constexpr uint64_t kStreamedBytesPerCore = uint64_t{2} << 20;

inline bool StreamedOutput(const BayerParams& params, uint32_t cores) {
  const uint64_t pixelBytes = params.destinationType == QZ_IMAGE_RGBU64 ? 8 : 4;
  return uint64_t{params.height} * params.destinationLineWidth * pixelBytes >=
         kStreamedBytesPerCore * std::max(cores, 1U);
}

// The drivers. Each returns 0, or the status of the first piece of rows that failed.
int32_t RunBayerBilinear8Bit(const BayerParams& params);
int32_t RunBayerBilinear16Bit(const BayerParams& params);
int32_t RunBayerVNG8Bit(const BayerParams& params);
int32_t RunBayerVNG16Bit(const BayerParams& params);

// Checks the request as the exports receive it and throws the status of a refusal, before anything is
// written; then runs the driver that fits and returns its outcome. `wideSamples` makes the samples 16-bit
// whatever the bit depth.
int32_t BayerDecodeImpl(void* destination, const void* source, uint32_t height, uint32_t width,
                        uint32_t destinationLineWidth, uint32_t sourceLineWidth, uint32_t pattern,
                        uint32_t bitDepth, uint32_t algorithm, uint8_t keepSourceRange,
                        uint32_t destinationType, double blueGain, double greenGain, double redGain,
                        bool wideSamples);

}  // namespace qz
