// Drawing a caller's packed pixels into a device context without making an image of them.
#include <optional>

#include "core/guard.h"
#include "core/image/lifecycle.h"
#include "core/settings/settings.h"
#include "core/thread_core.h"
#include "qzocore/device_context.h"
#include "qzocore/display.h"
#include "qzocore/environment.h"
#include "qzocore/host.h"
#include "sbk/checked.h"

namespace qz {
namespace {

// The flags of the record that describes the buffer.
constexpr uint32_t kWordPixelsFlag = 2;
constexpr uint32_t kThreeBytePixelsFlag = 4;

struct PlotKind {
  ImageType type;
  uint32_t flags;
  int32_t shift;  // of the display mapping of 16-bit pixels
};

// The plot format without its lowest bit, which is the drawing's own flag.
std::optional<PlotKind> KindOf(uint32_t format) {
  switch (format) {
    case 0:
      return PlotKind{QZ_IMAGE_U8, 0, 0};
    case 2:
      return PlotKind{QZ_IMAGE_RGB32, kThreeBytePixelsFlag, 0};
    case 4:
      return PlotKind{QZ_IMAGE_RGB32, 0, 0};
    case 8:
      return PlotKind{QZ_IMAGE_I16, kWordPixelsFlag, 2};
    case 16:
      return PlotKind{QZ_IMAGE_I16, kWordPixelsFlag, 4};
    case 32:
      return PlotKind{QZ_IMAGE_I16, kWordPixelsFlag, 6};
    case 64:
      return PlotKind{QZ_IMAGE_I16, kWordPixelsFlag, 8};
    default:
      return std::nullopt;
  }
}

int32_t PlotBuffer(QzDC* context, const void* pixels, uint32_t width, uint32_t height, uint32_t xOffset,
                   uint32_t yOffset, int32_t x, int32_t y, uint32_t format) {
  if (!context) return QZ_BUFFER_NO_PATH;
  if (!pixels) return QZ_BUFFER_NO_PIXELS;
  const std::optional<PlotKind> kind = KindOf(format & ~1u);
  if (!kind) return QZ_BUFFER_UNKNOWN_FORMAT;
  constexpr auto kTooLarge = static_cast<KPLIBError_enum>(QZ_BUFFER_OUT_OF_MEMORY);
  const auto columns = CheckedCast<int32_t>(width, kTooLarge);
  const auto rows = CheckedCast<int32_t>(height, kTooLarge);
  const auto left = CheckedCast<int32_t>(xOffset, kTooLarge);
  const auto top = CheckedCast<int32_t>(yOffset, kTooLarge);
  // The buffer holds the offsets too, rows of exactly that many pixels.
  const auto bufferWidth = CheckedCast<int32_t>(uint64_t{width} + xOffset, kTooLarge);
  const auto bufferHeight = CheckedCast<int32_t>(uint64_t{height} + yOffset, kTooLarge);
  const Image record =
      DescribePixels(const_cast<void*>(pixels), kind->type, bufferWidth, bufferHeight, kind->flags);
  DisplayMapping mapping{1, 1, 0, 0, kind->shift, nullptr};
  DisplayMapping* wordMapping = kind->type == QZ_IMAGE_I16 ? &mapping : nullptr;
  DrawImageToDC(context, x, y, columns, rows, &record, left, top, columns, rows, 0,
                static_cast<int32_t>(format & 1u), nullptr, nullptr, wordMapping);
  return QZ_OK;
}

}  // namespace
}  // namespace qz

int32_t Gen_PlotImageToDC(QzDC* context, const void* pixels, uint32_t width, uint32_t height,
                          uint32_t xOffset, uint32_t yOffset, int32_t x, int32_t y, uint32_t format) {
  SetThreadCore(qz::kCThreadCore);
  return qz::StatusOf([&] {
    qz::InitSettingsOnce();
    return qz::PlotBuffer(context, pixels, width, height, xOffset, yOffset, x, y, format);
  });
}

int32_t Gen_PlotImage(const QzWindow* window, const void* pixels, uint32_t width, uint32_t height,
                      uint32_t xOffset, uint32_t yOffset, int32_t x, int32_t y, uint32_t format) {
  if (!window || !window->getContext) return QZ_BUFFER_NO_PATH;
  QzDC* context = window->getContext(window->user);
  if (!context) return QZ_BUFFER_NO_PATH;
  const int32_t status = Gen_PlotImageToDC(context, pixels, width, height, xOffset, yOffset, x, y, format);
  if (window->releaseContext) window->releaseContext(window->user, context);
  return status;
}
