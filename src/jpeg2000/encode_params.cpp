/*
 * Turns a quantiser step size into the exponent and 11-bit mantissa that the encoder writes,
 * saturating steps that do not fit.
 */
#include "jpeg2000/encode_params.h"

#include <cmath>

namespace qz::jp2 {

SignedQuantStep JP2QuantStepFromSize(float step, uint32_t bitDepth) {
  int exponent = 0;
  // frexp gives a mantissa from 0.5 up to 1: at 8 bits, 0.75 has exponent 0, so mu is 1024 and the
  // result's exponent 9, and 2^(8 - 9) x 1.5 is 0.75 again.
  const float mantissa = std::fabs(static_cast<float>(std::frexp(static_cast<double>(step), &exponent)));
  if (!(mantissa > 0)) return {0, 31};
  const float t = (mantissa - 0.5f) * 4096.0f;
  const uint32_t mu = t < 0 ? 0 : t > 2047 ? 2047 : static_cast<uint32_t>(t + 0.5f);
  return {mu, static_cast<int32_t>(bitDepth) - exponent + 1};
}

void JP2EncodeParams::SetQuantStepSize(float step) {
  if (!(step > 0)) return;
  if (std::isinf(step)) {
    quantStepGiven = 1;
    quantMantissa = 2047;
    quantExponent = 0;
    return;
  }
  const SignedQuantStep quant = JP2QuantStepFromSize(step, 8 * JP2FormatBytesPerSample(outputFormat));
  quantStepGiven = 1;
  // A negative exponent means too coarse a step, so the largest one is stored; above 31, the
  // smallest.
  if (quant.exponent < 0) {
    quantMantissa = 2047;
    quantExponent = 0;
  } else if (quant.exponent > 31) {
    quantMantissa = 0;
    quantExponent = 31;
  } else {
    quantMantissa = quant.mantissa;
    quantExponent = static_cast<uint32_t>(quant.exponent);
  }
}

QuantStep EncoderQuantStep(const JP2EncodeParams& params) {
  if (params.quantExponent > kLargestQuantExponent) return {0, kLargestQuantExponent};
  return {params.quantMantissa, params.quantExponent};
}

}  // namespace qz::jp2
