// The metafile item: an enhanced metafile played into a rectangle.
#pragma once

#include <memory>

#include "core/byte_reader.h"
#include "graphics/metafile/metafile.h"
#include "qzocore/device_context.h"
#include "roi/overlay/overlay_item.h"

namespace qz {

class OverlayMetafileItem final : public OverlayItem {
 public:
  // Empty, for loading.
  OverlayMetafileItem() = default;
  // A metafile of a live handle of `QzCreateMetafile`, else QZ_ERROR_INVALID_METAFILE_HANDLE. A rectangle
  // of null or all 0 stands for the metafile's own frame.
  OverlayMetafileItem(const QzMetafile* handle, const QzRect* rect);
  OverlayMetafileItem(std::shared_ptr<const Metafile> metafile, const QzRect* rect);

  // Plays the metafile into its rectangle, in the context's coordinates; the view is not used. A rotated
  // or mirrored item draws nothing. A metafile with records that cannot be drawn is
  // QZ_ERROR_UNSUPPORTED_FUNCTION.
  void DrawToDC(DeviceContext& context, const OverlayView& view) const override;
  // Keeps the metafile and the rectangle, and forgets rotation and mirror.
  std::unique_ptr<OverlayItem> Clone() const override;
  // Keeps rotation and mirror too, so that a turned item burns as it draws: not at all.
  std::unique_ptr<OverlayItem> CloneAsDrawn() const override;
  void Serialize(Oculon::PropertyExchange& exchange) override;
  OverlayItemKind GetKind() const override { return OverlayItemKind::kMetafile; }
  void Scale(double sx, double sy) override;
  void Translate(QzPoint shift) override;
  // Both only remember the latest turn or mirror and the image size; such an item is no longer drawn.
  void Rotate(float angle, int32_t width, int32_t height) override;
  void Mirror(uint32_t code, int32_t width, int32_t height) override;

  const Metafile* metafile() const { return metafile_.get(); }
  const QzRect& rect() const { return rect_; }
  int32_t mirror() const { return mirror_; }
  float rotation() const { return rotation_; }

 private:
  // The stored rectangle, or the frame in device pixels when it is all 0.
  QzRect DrawnRect() const;

  std::shared_ptr<const Metafile> metafile_;  // never changed once made, so clones share it
  QzRect rect_{};
  int32_t mirror_ = -1;
  float rotation_ = 0;
  int32_t width_ = 0, height_ = 0;
};

// A metafile item of the ungrouped legacy form: u32 byte count and the enhanced-metafile bytes, i32 left,
// right, top and bottom. Short data is QZ_ERROR_DATA_CORRUPTED.
std::unique_ptr<OverlayMetafileItem> LoadLegacyMetafileItem(ByteReader& reader);

}  // namespace qz
