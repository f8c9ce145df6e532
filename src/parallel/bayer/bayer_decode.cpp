// The entry to demosaicing: checks the request, then hands it to one of four drivers.
#include <algorithm>

#include "core/guard.h"
#include "core/image/image_locks.h"
#include "core/settings/settings.h"
#include "parallel/bayer/bayer_params.h"
#include "qzocore/bayer.h"
#include "qzocore/image.h"
#include "qzocore/settings.h"

namespace qz {
namespace {

// Callers pass these values as plain numbers, so they are part of the interface.
enum BayerAlgorithm : uint32_t { kBilinear = 0, kGradients = 1 };

constexpr double kLargestGain = 3.999;
// An image with a side shorter than this is decoded bilinearly even when gradients are asked for.
constexpr uint32_t kSmallestGradientSide = 8;

// A gain that is not a number is out of range too.
void RequireGain(double gain, KPLIBError_enum error) {
  // The range test is negated as a whole because comparisons with NaN are false; testing for gain
  // < 0 || gain > kLargestGain would let NaN through.
  if (!(gain >= 0 && gain <= kLargestGain)) throw error;
}

}  // namespace

// The widest instruction set is asked for first, since the first match wins.
RowRules CurrentRowRules() {
  if (UseSSE4_1()) return RowRules::kVectorSse41;
  if (UseSSE2()) return RowRules::kVectorSse2;
  return RowRules::kScalar;
}

// Both public entries end here. Bad arguments are thrown before a driver starts, and the driver's
// own status is returned. Line widths are compared with the width in pixels.
int32_t BayerDecodeImpl(void* destination, const void* source, uint32_t height, uint32_t width,
                        uint32_t destinationLineWidth, uint32_t sourceLineWidth, uint32_t pattern,
                        uint32_t bitDepth, uint32_t algorithm, uint8_t keepSourceRange,
                        uint32_t destinationType, double blueGain, double greenGain, double redGain,
                        bool wideSamples) {
  // Rows that overlap would have pieces of the loop write each other's pixels.
  if (height < 2 || width < 2 || destinationLineWidth < width || sourceLineWidth < width)
    throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
  // The sizes are checked before the pointers, so a call wrong in both respects reports the size.
  if (!destination || !source) throw QZ_ERROR_NULL_POINTER;
  if (pattern > 3) throw QZ_ERROR_UNSUPPORTED_BAYER_PATTERN;
  if (bitDepth > 16) throw QZ_ERROR_UNSUPPORTED_BIT_DEPTH;
  if (algorithm != kBilinear && algorithm != kGradients) throw QZ_ERROR_UNSUPPORTED_BAYER_ALGORITHM;
  if (destinationType != QZ_IMAGE_RGB32 && destinationType != QZ_IMAGE_RGBU64)
    throw QZ_ERROR_INVALID_IMAGE_TYPE;
  RequireGain(redGain, QZ_ERROR_RED_GAIN_OUT_OF_RANGE);
  RequireGain(greenGain, QZ_ERROR_GREEN_GAIN_OUT_OF_RANGE);
  RequireGain(blueGain, QZ_ERROR_BLUE_GAIN_OUT_OF_RANGE);

  // The instruction sets are known only once the settings are filled in, and hold for the whole call.
  InitSettingsOnce();
  // Samples are 16 bits wide when the caller says so or when the depth does not fit a byte.
  const bool wide = wideSamples || bitDepth > 8;
  // The shift is the distance from the sample's depth to 16 bits: 12-bit samples give 16 - 12 = 4,
  // and 8-bit ones give 8. Wide samples count as at least 8 bits deep, so a depth of 5 gives 8
  // there but 11 for bytes.
  const BayerParams params{
      .redGain = redGain,
      .greenGain = greenGain,
      .blueGain = blueGain,
      .shift = wide ? 16 - std::max(bitDepth, 8U) : 16 - bitDepth,
      .keepSourceRange = keepSourceRange != 0,
      .destination = destination,
      .source = source,
      .height = height,
      .width = width,
      .destinationLineWidth = destinationLineWidth,
      .sourceLineWidth = sourceLineWidth,
      .pattern = pattern,
      .destinationType = static_cast<ImageType>(destinationType),
      .rules = CurrentRowRules(),
  };
  // A 6 x 100 image has a smaller side of 6, below 8, so it takes the bilinear driver without an
  // error.
  const bool gradients = algorithm == kGradients && std::min(height, width) >= kSmallestGradientSide;
  if (!wide) {
    // Byte samples decode only to RGB32. An RGBU64 destination passed the type check above because
    // wide samples may use it.
    if (destinationType != QZ_IMAGE_RGB32) throw QZ_ERROR_INCOMPATIBLE_IMAGE_TYPE;
    return gradients ? RunBayerVNG8Bit(params) : RunBayerBilinear8Bit(params);
  }
  return gradients ? RunBayerVNG16Bit(params) : RunBayerBilinear16Bit(params);
}

}  // namespace qz

using namespace qz;

// Decodes between images: the destination is resized to the source and takes over its bit depth,
// and the source range is kept.
int32_t CommonBayerDecode(Image* destination, const Image* source, uint32_t pattern, uint32_t algorithm,
                          double blueGain, double greenGain, double redGain) {
  return Guarded([&] {
    Image& to = Required(destination);
    const Image& from = Required(source);
    const ImageType sourceType = from.pixelType;
    if (sourceType != QZ_IMAGE_U8 && sourceType != QZ_IMAGE_I16 && sourceType != QZ_IMAGE_U16)
      throw QZ_ERROR_INVALID_IMAGE_TYPE;
    if (to.pixelType != QZ_IMAGE_RGB32 && to.pixelType != QZ_IMAGE_RGBU64) throw QZ_ERROR_INVALID_IMAGE_TYPE;
    // The locks are held from before the resize until the decoding ends, as the pixel pointers and
    // line widths are read in between.
    const auto locks = LockedImages(Shared(&from), Exclusive(&to));
    // The result is kept and thrown only after the bit depth has been passed on, so a failed
    // resize still reaches SetBitDepth.
    const int32_t resized = ResizeImage(&to, from.width, from.height);
    uint32_t bitDepth = 0;
    if (GetBitDepth(&from, &bitDepth) != QZ_OK) bitDepth = 0;
    (void)SetBitDepth(&to, bitDepth);
    const bool wide = sourceType != QZ_IMAGE_U8;
    // An unknown depth is stored in the destination as 0, but decoding needs a number and takes
    // the full sample width: 16 for I16 and U16, 8 for U8.
    if (bitDepth == 0) bitDepth = wide ? 16 : 8;
    ThrowIfFailed(resized);
    // The image's type, not its bit depth, says how wide a sample is.
    ThrowIfFailed(BayerDecodeImpl(to.pixels, from.pixels, static_cast<uint32_t>(from.height),
                                  static_cast<uint32_t>(from.width), static_cast<uint32_t>(to.lineWidth),
                                  static_cast<uint32_t>(from.lineWidth), pattern, bitDepth, algorithm, 1,
                                  to.pixelType, blueGain, greenGain, redGain, wide));
  });
}

int32_t Gen_BayerColorDecode2(void* destination, const void* source, uint32_t height, uint32_t width,
                              uint32_t destinationLineWidth, uint32_t sourceLineWidth, uint32_t pattern,
                              uint32_t bitDepth, uint32_t algorithm, uint8_t keepSourceRange,
                              uint32_t destinationType, double blueGain, double greenGain, double redGain) {
  return Guarded([&] {
    // Without an image type to go by, the depth alone decides the sample width: 10 bits are read
    // as 16-bit samples, 8 or fewer as bytes.
    return BayerDecodeImpl(destination, source, height, width, destinationLineWidth, sourceLineWidth, pattern,
                           bitDepth, algorithm, keepSourceRange, destinationType, blueGain, greenGain,
                           redGain, false);
  });
}
