// A debugging export that fills an image with random pixels of a random size.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "hostbind/exports/host_export.h"
#include "qzocore/image_pixels.h"

using namespace qz;

namespace {

constexpr uint32_t kRandomImageId = 45;

// The C run time's `rand` gives at least 15 bits.
uint32_t Rand15() { return static_cast<uint32_t>(std::rand()) & 0x7FFF; }

uint32_t Random32() {
  const uint32_t first = Rand15();
  const uint32_t second = Rand15();
  const uint32_t third = Rand15();
  return (first << 17) | (second << 2) | (third & 3);
}

uint16_t Random16() {
  const uint32_t first = Rand15();
  const uint32_t second = Rand15();
  return static_cast<uint16_t>((second << 1) | (first & 1));
}

uint8_t RandomByte() { return static_cast<uint8_t>(Rand15() % 255); }

float RandomFloat() { return static_cast<float>(Random32()) * 0.00048828125f; }

void FillPixel(ImageType type, uint8_t* pixel) {
  switch (type) {
    case QZ_IMAGE_U8:
      *pixel = RandomByte();
      break;
    case QZ_IMAGE_I16:
    case QZ_IMAGE_U16: {
      const uint16_t value = Random16();
      std::memcpy(pixel, &value, sizeof value);
      break;
    }
    case QZ_IMAGE_SGL: {
      const float value = RandomFloat();
      std::memcpy(pixel, &value, sizeof value);
      break;
    }
    case QZ_IMAGE_COMPLEX: {
      const float real = RandomFloat();
      const float imaginary = RandomFloat();
      std::memcpy(pixel, &real, sizeof real);
      std::memcpy(pixel + sizeof real, &imaginary, sizeof imaginary);
      break;
    }
    case QZ_IMAGE_RGB32:
    case QZ_IMAGE_HSL32:
      for (int i = 0; i < 3; ++i) pixel[i] = RandomByte();
      pixel[3] = 0;
      break;
    case QZ_IMAGE_RGBU64:
      for (const size_t offset : {4, 2, 0}) {
        const uint16_t value = Random16();
        std::memcpy(pixel + offset, &value, sizeof value);
      }
      std::memset(pixel + 6, 0, 2);
      break;
  }
}

}  // namespace

void D273(QzHostImage* value, int32_t* width, int32_t* height, int32_t* border, int32_t keepSize,
          QzErrorCluster* error) {
  HostExport(error, kRandomImageId, [&] {
    Image& image = Resolved(value);
    int32_t& w = Required(width);
    int32_t& h = Required(height);
    int32_t& b = Required(border);
    if (!keepSize) {
      w = static_cast<int32_t>(Random32() % static_cast<uint32_t>(std::max(w, 1)) + 1);
      h = static_cast<int32_t>(Random32() % static_cast<uint32_t>(std::max(h, 1)) + 1);
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (b < 0) b = Random16() % 100;

    HeldImages held(Exclusive(&image));
    ThrowIfFailed(ResizeImage(&image, w, h));
    ThrowIfFailed(ResizeBorder(&image, b));
    uint32_t pixelSize = 0;
    ThrowIfFailed(ImageBytesPerPixel(&image, &pixelSize));
    for (int32_t y = 0; y < image.height; ++y) {
      void* row = nullptr;
      ThrowIfFailed(GetImagePixel(&image, 0, y, &row));
      for (int32_t x = 0; x < image.width; ++x)
        FillPixel(image.pixelType, static_cast<uint8_t*>(row) + x * pixelSize);
    }
    return held.Release();
  });
}

const char* Gen_ImageTypeToText(int32_t type) {
  constexpr const char* kTexts[] = {"8 bits", "16 bits", "Float",     "Complex",
                                    "RGB",    "HSL",     "RGB (U64)", "16 bits (U16)"};
  return type >= 0 && type < static_cast<int32_t>(std::size(kTexts)) ? kTexts[type] : "Unknown";
}

int32_t Priv_PX_GetProfileReport(void) { return QZ_OK; }

int32_t Priv_PX_InitializeProfiler(void) { return QZ_OK; }
