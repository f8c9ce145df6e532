// The paste export, which can carry the pasted image's overlays along with its pixels.
#include <algorithm>

#include "core/guard.h"
#include "pixel/paste/paste.h"
#include "qzocore/overlays.h"
#include "qzocore/pixel_conversion.h"

using namespace qz;

int32_t ImageToImage(Image* destination, const Image* source, Image* result, const QzPoint* offset,
                     const Image* mask, int32_t overlays) {
  return Guarded([&] {
    const Image& from = Required(source);
    const QzPoint at = Required(offset);
    std::function<void(Image&)> carryOverlays;
    if (overlays != 0) {
      // The overlays follow the pixels, but never out past the target's top or left edge.
      carryOverlays = [&](Image& target) {
        const QzPoint shift = {std::max(0, at.x), std::max(0, at.y)};
        ThrowIfFailed(ShiftAndDuplicateImOverlays(&from, &target, &shift));
      };
    }
    PasteImage(Required(destination), from, result, at, mask, carryOverlays);
  });
}
