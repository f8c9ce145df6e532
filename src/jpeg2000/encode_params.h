// The codec's parameter record: the file to read or write, and the encoder's coding choices.
#pragma once

#include <cstdint>

#include "jpeg2000/output_format.h"

namespace qz::jp2 {

struct QuantStep {
  uint32_t mantissa;  // 11 bits
  uint32_t exponent;  // 5 bits in a file
};

struct JP2EncodeParams {
  JP2EncodeParams() = default;

  // Sets the step of the lowest-frequency band, relative to the bit depth of `outputFormat`, which must be
  // set first. A step that is not above 0 changes nothing.
  void SetQuantStepSize(float step);

  uint8_t reserved = 0;
  uint8_t useColourTransform = 1;  // for three components
  uint32_t maxLevels = 5;
  double compressionRatio = 0;  // uncompressed over compressed size; 0 keeps every coding pass
  char filePath[261] = {};
  uint8_t preparedForWriting = 0;  // set by the file class
  uint32_t paletteMode = 0;        // 2 when an 8-bit grey image carries a palette
  uint8_t reversible = 1;          // 5/3 and RCT; else 9/7 and ICT
  uint8_t quantStepGiven = 0;
  uint32_t quantMantissa = 0;
  uint32_t quantExponent = 0;
  uint32_t outputFormat = JP2FormatGrey8;
};

inline constexpr uint32_t kPaletteModeColour = 2;

// The step Δ = 2^(R - ε) (1 + μ / 2048) nearest to `step` for bit depth R. The exponent may leave 0..31.
struct SignedQuantStep {
  uint32_t mantissa;
  int32_t exponent;
};
SignedQuantStep JP2QuantStepFromSize(float step, uint32_t bitDepth);

// The encoder writes no exponent above this: finer steps are more than a float holds, and readers refuse
// them.
inline constexpr uint32_t kLargestQuantExponent = 24;

// The step of the lowest band as the encoder writes it.
QuantStep EncoderQuantStep(const JP2EncodeParams& params);

}  // namespace qz::jp2
