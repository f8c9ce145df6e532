// Loading an image from any bytes: the first input byte selects the parts, one bit each, the rest is loaded.
// What loads must save again, with as many bytes as sizing announced.
#include "core/extrainfo/property_exchange.h"
#include "fuzz_info.h"

using namespace qz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::PrepareExtraInfoClasses();
  if (size == 0) return 0;
  const uint8_t parts[4] = {static_cast<uint8_t>(data[0] & 1), static_cast<uint8_t>(data[0] >> 1 & 1),
                            static_cast<uint8_t>(data[0] >> 2 & 1), static_cast<uint8_t>(data[0] >> 3 & 1)};

  Image* image = nullptr;
  if (NewImage(&image, QZ_IMAGE_RGB32, 4, 3, 2) != QZ_OK) return 0;
  Oculon::StrPropertyExchangeLoad loading(data + 1, size - 1);
  if (DoImagePropertyExchangeParam(image, parts, &loading) == QZ_OK) {
    Oculon::PropertyExchangeGetSize sizing;
    if (DoImagePropertyExchangeParam(image, parts, &sizing) == QZ_OK) {
      void* saved = nullptr;
      if (AllocateMemory(&saved, sizing.count) == QZ_OK) {
        Oculon::StrPropertyExchangeSave saving(static_cast<uint8_t*>(saved), sizing.count);
        if (DoImagePropertyExchangeParam(image, parts, &saving) != QZ_OK || saving.remaining != 0)
          std::abort();
        DisposeMemory(saved);
      }
    }
  }
  // Whatever happened, the image can be written and disposed of.
  const uint64_t value = 0x0102030405060708;  // wide enough for every pixel type
  const int32_t filled = FillImage(image, &value);
  if (filled != QZ_OK && filled != QZ_ERROR_IMAGE_TOO_SMALL && filled != QZ_ERROR_INVALID_IMAGE_TYPE)
    std::abort();
  DisposeImage(image);
  return 0;
}
