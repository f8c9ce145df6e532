// Reads arbitrary bytes as a JP2 file: the header boxes, then the whole image when it is small.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "jpeg2000/codec.h"
#include "jpeg2000/exceptions.h"
#include "qzocore/status.h"

namespace {

// Larger images take long to decode without telling the fuzzer more.
constexpr uint64_t kLargestPixels = uint64_t{1} << 20;

template <class Run>
bool Refused(Run run) {
  try {
    run();
    return false;
  } catch (const qz::jp2::BException&) {
  } catch (KPLIBError_enum) {
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qz::jp2;
  const std::span<const uint8_t> bytes(data, size);
  JP2HeaderInfo info;
  Refused([&] { ReadJP2HeaderFrom(bytes, info, true); });
  uint32_t width = 0, height = 0, format = 0;
  if (Refused([&] { JP2ReadLayout(bytes, width, height, format); })) return 0;
  if (uint64_t{width} * height > kLargestPixels) return 0;
  const uint64_t stride = JP2FormatRowStride(format, width);
  std::vector<uint8_t> buffer(stride * height);
  uint8_t* cursor = buffer.data();
  JP2ImageDesc image;
  image.rowCursor = &cursor;
  image.width = width;
  image.height = height;
  image.outputFormat = format;
  Refused([&] { DecodeJP2ImageFrom(bytes, image); });
  return 0;
}
