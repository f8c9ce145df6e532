// Sizes, line widths, bit depths, patterns and gains for the two buffer decoders, over buffers that end
// exactly where the last row does, so that the sanitizers see any access outside the rows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qzocore/qzocore.h"

namespace {

class Arguments {
 public:
  Arguments(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  template <class T>
  T Take() {
    T value{};
    const size_t n = std::min(sizeof(T), size_);
    std::memcpy(&value, data_, n);
    data_ += n;
    size_ -= n;
    return value;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

constexpr uint32_t kLargestSide = 80;
constexpr uint32_t kLargestPadding = 40;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    SetThreadCore(0);
    return true;
  }();
  (void)once;
  Arguments take(data, size);
  const uint32_t height = take.Take<uint8_t>() % kLargestSide;
  const uint32_t width = take.Take<uint8_t>() % kLargestSide;
  // A line width below the width is refused; one above it leaves padding between the rows.
  const int8_t sourcePadding = take.Take<int8_t>(), destinationPadding = take.Take<int8_t>();
  const uint32_t sourceLineWidth = static_cast<uint32_t>(
      std::max<int32_t>(0, static_cast<int32_t>(width) + sourcePadding % kLargestPadding));
  const uint32_t destinationLineWidth = static_cast<uint32_t>(
      std::max<int32_t>(0, static_cast<int32_t>(width) + destinationPadding % kLargestPadding));
  const uint32_t pattern = take.Take<uint8_t>() % 6;
  const uint32_t bitDepth = take.Take<uint8_t>() % 20;
  const uint32_t algorithm = take.Take<uint8_t>() % 3;
  const uint8_t keepSourceRange = take.Take<uint8_t>();
  const uint32_t type = take.Take<uint8_t>() % 8;
  const auto blue = take.Take<double>(), green = take.Take<double>(), red = take.Take<double>();
  const uint32_t mask = take.Take<uint8_t>() % 2 ? 0xFFFFFFFF : 0;
  SetInstructionSetMask(mask);

  const size_t sampleSize = bitDepth > 8 ? 2 : 1;
  const size_t sourceSamples = height ? (height - 1) * size_t{std::max(sourceLineWidth, width)} + width : 0;
  const size_t pixels = height ? (height - 1) * size_t{std::max(destinationLineWidth, width)} + width : 0;
  std::vector<uint8_t> source(sourceSamples * sampleSize);
  for (size_t i = 0; i < source.size(); ++i) source[i] = take.Take<uint8_t>();
  // Exactly the bytes of the rows: four for each RGB32 pixel, eight for RGBU64.
  std::vector<uint8_t> destination(pixels * (type == QZ_IMAGE_RGBU64 ? 8 : 4));

  Gen_BayerColorDecode2(destination.empty() ? nullptr : destination.data(),
                        source.empty() ? nullptr : source.data(), height, width, destinationLineWidth,
                        sourceLineWidth, pattern, bitDepth, algorithm, keepSourceRange, type, blue, green,
                        red);

  std::vector<uint32_t> redTable(65536), greenTable(65536), blueTable(65536);
  Gen_CalculateBayerColorLUT(red, green, blue, redTable.data(), greenTable.data(), blueTable.data(),
                             bitDepth);
  std::vector<uint32_t> colours(pixels);
  Gen_BayerColorDecode(colours.empty() ? nullptr : colours.data(), source.empty() ? nullptr : source.data(),
                       height, width, destinationLineWidth, sourceLineWidth, redTable.data(),
                       greenTable.data(), blueTable.data(), pattern, bitDepth);
  SetInstructionSetMask(0xFFFFFFFF);
  return 0;
}
