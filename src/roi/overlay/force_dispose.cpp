// Discarding an image's overlays at the next write of its pixels.
#include "core/extrainfo/chain.h"
#include "core/guard.h"
#include "qzocore/overlays.h"

using namespace qz;

int32_t ForceImOverlayDisposeOnImageWrite(Image* image) {
  return Guarded([&] { ForceDisposeOnImageWrite(Required(image), CLSID_ImOverlayExtraInfo); });
}
