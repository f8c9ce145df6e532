/*
 * Supplies the default way to burn an item into its image and makes empty items by stored kind,
 * whose fields the caller then loads.
 */
#include "roi/overlay/overlay_item.h"

#include "core/guard.h"
#include "roi/draw/shape_into_dc.h"
#include "roi/overlay/bitmap_item.h"
#include "roi/overlay/metafile_item.h"
#include "roi/overlay/shape_item.h"
#include "roi/overlay/text_item.h"

namespace qz {

void OverlayItem::DrawToImage() const {
  // An item without a target image fails here, before anything is drawn.
  Image& image = Required(target);
  DibSection section(image);
  // The empty view keeps the context's own mapping. If drawing throws, the write-back is not
  // reached.
  DrawToDC(section.context(), {});
  section.WriteBack(image);
}

std::unique_ptr<OverlayItem> OverlayItemFactory(Oculon::PropertyExchange& exchange) {
  uint32_t kind = 0;
  exchange.Exchange32(&kind);
  switch (static_cast<OverlayItemKind>(kind)) {
    case OverlayItemKind::kShape:
      return std::make_unique<OverlayShapeItem>();
    case OverlayItemKind::kText:
      return std::make_unique<OverlayTextItem>();
    case OverlayItemKind::kBitmap:
      return std::make_unique<OverlayBitmapItem>();
    case OverlayItemKind::kMetafile:
      return std::make_unique<OverlayMetafileItem>();
    default:
      return nullptr;
  }
}

}  // namespace qz
