/*
 * Demosaics random mosaics through the buffer export and compares each output channel with the
 * per-pixel model. A test fills a BayerCase, MatchesModel hands it to Decode for the actual pixels
 * and to BayerModel for the expected ones, and the first difference becomes the failure message.
 * The instruction-set mask, Highway's target, the core count and the rounding mode are state
 * outside the case. They have to be set before the case is built, because its rules are read from
 * the mask in force, and they are put back at the end so that later tests start from the defaults.
 */
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "bayer_model.h"
#include "qzocore/qzocore.h"

namespace qz::test {
namespace {

// Both bytes of a guarded 16-bit word are equal, so it reads 0xA5A5 in either byte order.
constexpr uint8_t kGuard = 0xA5;
// The two paddings differ so that a mix-up of the strides shows: a width of 40 gives 45 pixels in
// the destination and 43 samples in the source.
constexpr uint32_t kDestinationPadding = 5;
constexpr uint32_t kSourcePadding = 3;

// Sets the instruction-set mask for a test and allows every set again afterwards.
class MaskedRules {
 public:
  explicit MaskedRules(uint32_t mask) {
    GetNumCores();
    SetInstructionSetMask(mask);
  }
  ~MaskedRules() { SetInstructionSetMask(0xFFFFFFFF); }
  // Reads the mask in force at the time of the call, so call it after the mask is set. SSE4.1 is
  // asked first because processors that have it also have SSE2.
  static ModelRules Current() {
    return UseSSE4_1() ? ModelRules::kSse41 : UseSSE2() ? ModelRules::kSse2 : ModelRules::kScalar;
  }
};

// The limit is inclusive and must fit 16 bits, or the cast would cut the value. The same seed
// gives the same samples, so a failing case can be run again.
std::vector<uint16_t> Noise(size_t count, uint32_t limit, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<uint32_t> value(0, limit);
  std::vector<uint16_t> samples(count);
  for (uint16_t& s : samples) s = static_cast<uint16_t>(value(random));
  return samples;
}

// Decodes the case through the buffer export, with buffers that end where the last row ends and padding
// between rows that must keep its guard bytes. Fills `pixels` with the channels as the model gives them.
int32_t Decode(const BayerCase& c, std::vector<uint32_t>& pixels, bool& guardsKept) {
  // Strides count samples and pixels, not bytes; the buffer sizes below multiply them by the
  // element size.
  const size_t sourceStride = c.width + kSourcePadding, stride = c.width + kDestinationPadding;
  const size_t sampleSize = c.Wide() ? 2 : 1, channelSize = c.rgbu64 ? 2 : 1;
  // The last row has no padding: width 4 and height 2 give 1 * 7 + 4 = 11 samples, not 14. The
  // height must be at least 1, or the unsigned subtraction wraps. Source padding holds the guard
  // value too, so reading it as a sample disturbs the pixels.
  std::vector<uint8_t> source(((c.height - 1) * sourceStride + c.width) * sampleSize, kGuard);
  for (size_t y = 0; y < c.height; ++y) {
    for (size_t x = 0; x < c.width; ++x) {
      const uint16_t v = c.samples[y * c.width + x];
      if (c.Wide())
        reinterpret_cast<uint16_t*>(source.data())[y * sourceStride + x] = v;
      else
        source[y * sourceStride + x] = static_cast<uint8_t>(v);
    }
  }
  std::vector<uint8_t> destination(((c.height - 1) * stride + c.width) * 4 * channelSize, kGuard);
  const int32_t status = Gen_BayerColorDecode2(
      destination.data(), source.data(), c.height, c.width, static_cast<uint32_t>(stride),
      static_cast<uint32_t>(sourceStride), c.pattern, c.bitDepth, c.gradients, c.keepSourceRange,
      c.rgbu64 ? QZ_IMAGE_RGBU64 : QZ_IMAGE_RGB32, c.gains[0], c.gains[1], c.gains[2]);
  pixels.clear();
  guardsKept = true;
  for (size_t y = 0; y < c.height; ++y) {
    // The second condition ends the last row at its width, where the buffer ends.
    for (size_t x = 0; x < stride && y * stride + x < destination.size() / (4 * channelSize); ++x) {
      for (size_t i = 0; i < 4; ++i) {
        const size_t at = (y * stride + x) * 4 + i;
        const uint32_t v =
            c.rgbu64 ? reinterpret_cast<const uint16_t*>(destination.data())[at] : destination[at];
        // Leaving the padding out gives width * height * 4 values in the order of
        // BayerModel::Pixels, so MatchesModel can compare index by index.
        if (x < c.width) {
          pixels.push_back(v);
        } else if (v != (c.rgbu64 ? 0xA5A5U : kGuard)) {
          guardsKept = false;
        }
      }
    }
  }
  return status;
}

// The first pixel where the decode and the model differ, or an empty message.
testing::AssertionResult MatchesModel(const BayerCase& c) {
  std::vector<uint32_t> actual;
  bool guardsKept = false;
  if (const int32_t status = Decode(c, actual, guardsKept); status != QZ_OK)
    return testing::AssertionFailure() << "status " << std::hex << status;
  if (!guardsKept) return testing::AssertionFailure() << "wrote past the end of a row";
  const std::vector<uint32_t> expected = BayerModel(c).Pixels();
  for (size_t i = 0; i < expected.size(); ++i) {
    if (actual[i] != expected[i]) {
      // At width 5, index 30 is pixel 7, which is (2, 1), and channel 2, red.
      const size_t pixel = i / 4;
      return testing::AssertionFailure()
             << "pixel (" << pixel % c.width << ", " << pixel / c.width << ") channel " << i % 4 << ": "
             << actual[i] << " instead of " << expected[i];
    }
  }
  return testing::AssertionSuccess();
}

struct Output {
  uint32_t bitDepth;
  bool rgbu64;
  bool keepSourceRange;
};

TEST(BayerDecode, EveryPathGivesTheModelsPixelsAndStaysInsideItsRows) {
  // Bit depth 0 is read as bytes, like 8. Keeping the source range changes the expected values
  // only for RGBU64 output.
  const Output outputs[] = {{8, false, true},  {0, false, true},  {12, false, true}, {12, true, true},
                            {12, true, false}, {16, true, false}, {15, true, true}};
  // A gain of 1.0001 becomes the fixed-point factor 1024, the same as a gain of 1, but still
  // counts as a gain where the model multiplies in floating point.
  const double gainSets[][3] = {{1, 1, 1}, {1.3, 0.7, 2.5}, {1.0001, 1, 3.999}};
  // The first two runs restrict the mask and leave Highway's own detection on, since target 0 ends
  // the override. The others allow every set and pin one Highway target each.
  std::vector<std::pair<uint32_t, int64_t>> runs = {{0, 0}, {0xF, 0}};
  for (int64_t target : hwy::SupportedAndGeneratedTargets()) runs.emplace_back(0xFFFFFFFF, target);
  for (const auto& [mask, target] : runs) {
    const MaskedRules rules(mask);
    hwy::SetSupportedTargetsForTest(target);
    for (const Output& output : outputs) {
      // Sides below 8 make a gradient request fall back to bilinear decoding; 8 is the smallest
      // that has gradient pixels.
      for (uint32_t width : {2U, 3U, 4U, 5U, 8U, 9U, 17U, 40U, 77U}) {
        for (uint32_t height : {2U, 3U, 8U, 11U}) {
          for (uint32_t pattern = 0; pattern < 4; ++pattern) {
            for (const auto& gains : gainSets) {
              for (bool gradients : {false, true}) {
                BayerCase c{.width = width,
                            .height = height,
                            .pattern = pattern,
                            .bitDepth = output.bitDepth,
                            .gradients = gradients,
                            .rgbu64 = output.rgbu64,
                            .keepSourceRange = output.keepSourceRange,
                            .gains = {gains[0], gains[1], gains[2]},
                            .rules = MaskedRules::Current(),
                            .samples = {}};
                // 16-bit samples past the bit depth are used as they are.
                const uint32_t limit =
                    output.bitDepth > 8 ? (pattern % 2 ? 0xFFFF : (1U << output.bitDepth) - 1) : 255;
                // At depth 12, patterns 0 and 2 stay within 4095 while 1 and 3 go up to 65535. The
                // seed leaves out gains and algorithm, so those runs share their samples.
                c.samples = Noise(size_t{width} * height, limit, width * 131 + height * 7 + pattern);
                ASSERT_TRUE(MatchesModel(c))
                    << "target " << hwy::TargetName(target) << " mask " << mask << " depth "
                    << output.bitDepth << " RGBU64 " << output.rgbu64 << " " << width << " x " << height
                    << " pattern " << pattern << " gains " << gains[0] << " gradients " << gradients;
              }
            }
          }
        }
      }
    }
  }
  hwy::SetSupportedTargetsForTest(0);
}

// A bilinear destination too large to stay in cache is written past it, from the first column that starts a
// cache line; rows an odd number of pixels apart start at every alignment.
TEST(BayerDecode, LargeDestinationsGiveTheModelsPixels) {
  const MaskedRules rules(0xFFFFFFFF);
  // Two cores each write more than their share of the shared cache.
  ASSERT_EQ(SetNumCores(2), 2u);
  const Output outputs[] = {{8, false, true}, {12, true, true}, {12, false, true}};
  for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    for (const Output& output : outputs) {
      // At least 8 MiB of destination.
      const uint32_t width = 1530, height = output.rgbu64 ? 690 : 1380;
      // Both forms take 8,445,600 bytes without padding, just above the 8,388,608 of 8 MiB. Keep
      // the width even: Decode adds 5, and the odd stride of 1535 is what moves the row starts
      // through the alignments.
      BayerCase c{.width = width,
                  .height = height,
                  .pattern = 1,
                  .bitDepth = output.bitDepth,
                  .gradients = false,
                  .rgbu64 = output.rgbu64,
                  .keepSourceRange = output.keepSourceRange,
                  .gains = {1.3, 1, 2.5},
                  .rules = MaskedRules::Current(),
                  .samples = Noise(size_t{width} * height, (1U << output.bitDepth) - 1, 5)};
      EXPECT_TRUE(MatchesModel(c)) << "target " << hwy::TargetName(target) << " depth " << output.bitDepth
                                   << " RGBU64 " << output.rgbu64;
    }
  }
  hwy::SetSupportedTargetsForTest(0);
  SetNumCores(0);
}

// Every piece rounds as the caller does, on any core.
TEST(BayerDecode, GradientVectorRulesRoundInTheCallersMode) {
  GetNumCores();
  const ModelRules rules = MaskedRules::Current();
  if (rules == ModelRules::kScalar) GTEST_SKIP() << "no vector rules here";
  // The rounding mode belongs to a thread, so more than one core is needed to see whether pieces
  // run elsewhere take over the caller's mode.
  ASSERT_EQ(SetNumCores(4), 4u);
  // The model rounds on this thread with nearbyint and so follows the same mode. A correction of
  // 0.375 becomes 1 upward and 0 in the other two modes; -0.375 becomes -1 only downward.
  for (int mode : {FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    for (uint32_t bitDepth : {8U, 12U}) {
      BayerCase c{.width = 70,
                  .height = 41,
                  .pattern = 2,
                  .bitDepth = bitDepth,
                  .gradients = true,
                  .rgbu64 = bitDepth > 8,
                  .keepSourceRange = false,
                  .gains = {1.37, 0.61, 2.2},
                  .rules = rules,
                  .samples = Noise(70 * 41, (1U << bitDepth) - 1, 9)};
      EXPECT_TRUE(MatchesModel(c)) << "mode " << mode << " depth " << bitDepth;
    }
  }
  std::fesetround(FE_TONEAREST);
  SetNumCores(0);
}

}  // namespace
}  // namespace qz::test
