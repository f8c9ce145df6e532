// Images of every pixel type drawn into device contexts, and the pattern painted around them.
#pragma once

#include "graphics/device_context.h"
#include "qzocore/device_context.h"
#include "qzocore/display.h"
#include "qzocore/image.h"

namespace qz {

struct ImageDrawing {
  QzRect destination;            // logical coordinates of the context
  QzRect source;                 // pixels of the image
  bool lock = true;              // check that the image is registered, and hold a shared lock while drawing
  QzBitmapInfo* info = nullptr;  // receives width, height and bit count; its colour table shows 8 bits
  const DisplayMapping* mapping = nullptr;  // for I16 and U16 pixels
};

// As `DrawImageToDC`, without the background; failures are thrown and nothing is drawn then.
void DrawImage(DeviceContext& context, const Image& image, const ImageDrawing& drawing);

// As `DrawImageBackground2`; returns its result.
int32_t DrawBackground(DeviceContext& context, QzRect& area, const QzRect* imageRect, ColorRef color,
                       ColorRef backgroundColor, uint32_t brushStyle, int32_t hatchStyle);

}  // namespace qz
