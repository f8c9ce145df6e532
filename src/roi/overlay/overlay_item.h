// One drawable graphic of an image's overlays. An item knows nothing of groups or files: it draws itself,
// copies itself, moves its geometry and exchanges its fields. Operations throw their status.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/extrainfo/property_exchange.h"
#include "graphics/device_context.h"
#include "qzocore/image.h"

namespace qz {

enum class OverlayItemKind : uint32_t { kShape = 0, kText = 1, kBitmap = 2, kMetafile = 3 };

// The saved forms: the first with groups, and the first whose shape items store their scaled-coordinates
// flag. Older data is the ungrouped legacy form.
inline constexpr int32_t kOverlayGroupedVersion = 0x90000;
inline constexpr int32_t kOverlayScaledVersion = 0x101000;

// Where and how large an image is shown: each may be null, and then the context's own mapping holds.
struct OverlayView {
  const QzPoint* destinationOrigin = nullptr;
  const QzPoint* imageOrigin = nullptr;
  const QzPoint* viewportExtent = nullptr;
  const QzPoint* windowExtent = nullptr;

  bool Complete() const { return destinationOrigin && imageOrigin && viewportExtent && windowExtent; }
};

class OverlayItem {
 public:
  OverlayItem() = default;
  OverlayItem(const OverlayItem&) = delete;
  OverlayItem& operator=(const OverlayItem&) = delete;
  virtual ~OverlayItem() = default;

  virtual void DrawToDC(DeviceContext& context, const OverlayView& view) const = 0;
  // Burns the item into the target image. By default the item is drawn into the image's display form and
  // only the pixels that it painted are written back.
  virtual void DrawToImage() const;
  virtual std::unique_ptr<OverlayItem> Clone() const = 0;
  // A copy that draws what this item draws, for burning; a clone may forget what a copy of the image
  // should not carry on.
  virtual std::unique_ptr<OverlayItem> CloneAsDrawn() const { return Clone(); }
  virtual void Serialize(Oculon::PropertyExchange& exchange) = 0;
  virtual OverlayItemKind GetKind() const = 0;
  virtual bool IsColored() const { return true; }
  virtual void Scale(double sx, double sy) {
    (void)sx;
    (void)sy;
  }
  // Scales the item, the `position`-th of `items`, and moves `position` past it and past any item that it
  // put in front of itself.
  virtual void Transform(double sx, double sy, std::vector<std::unique_ptr<OverlayItem>>&, size_t& position) {
    ++position;
    Scale(sx, sy);
  }
  virtual void Translate(QzPoint shift) = 0;
  // Turns counterclockwise as displayed by `angle` degrees about the centre of an image of `width` x
  // `height`. A failure leaves the item as it was.
  virtual void Rotate(float angle, int32_t width, int32_t height) = 0;
  // Mirrors by a symmetry code in an image of `width` x `height`: 0 flips rows, 1 columns, 2 both,
  // 3 transposes, 4 transposes the other way; other codes change nothing.
  virtual void Mirror(uint32_t code, int32_t width, int32_t height) = 0;

  Image* target = nullptr;
};

// An empty item of the kind read next from `exchange`, for loading; null for a kind that is not known.
std::unique_ptr<OverlayItem> OverlayItemFactory(Oculon::PropertyExchange& exchange);

}  // namespace qz
