// The text item: a text drawn with a font, colours, alignment and angle, anchored at a position that its
// scale factors multiply when it is drawn.
#pragma once

#include <string_view>
#include <vector>

#include "core/byte_reader.h"
#include "roi/overlay/overlay_item.h"

namespace qz {

struct TextItemFont {
  uint32_t kind = 0;             // 0: made from the face, size, style and angle; 1 to 3: stock fonts
  std::string_view face;         // kind 0
  uint32_t size = 0;             // kind 0: the font height
  uint32_t style = 0;            // 1 bold, 2 italic, 4 underline, 32 strike-out
  uint32_t horizontal = 0;       // 0 left, 1 centre, 2 right
  uint32_t vertical = 0;         // 0 bottom, 1 top, 2 baseline
  uint32_t textColor = 0;        // colour words, blue in the low byte; a fourth byte other than 0 is
  uint32_t backgroundColor = 0;  // transparent
};

class OverlayTextItem final : public OverlayItem {
 public:
  // Empty, for loading.
  OverlayTextItem() = default;
  // The text and the face are copied; a text or face beyond 4,294,967,295 bytes is
  // QZ_ERROR_CONTAINER_LIMIT_UINT32. `angle` is in degrees, counterclockwise.
  OverlayTextItem(std::string_view text, const TextItemFont& font, double x, double y, double angle,
                  double scaleX = 1, double scaleY = 1);

  // Draws the text anchored at (x * scale x, y * scale y) of the context's coordinates; the view is not
  // used. A text scaled unevenly gets a font stretched by the scales and an angle turned with them.
  void DrawToDC(DeviceContext& context, const OverlayView& view) const override;
  std::unique_ptr<OverlayItem> Clone() const override;
  void Serialize(Oculon::PropertyExchange& exchange) override;
  OverlayItemKind GetKind() const override { return OverlayItemKind::kText; }
  // When the text or the background colour is not grey.
  bool IsColored() const override;
  void Scale(double sx, double sy) override;
  // The three move the drawn position: the stored one is that divided by the scales. With a scale of 0
  // the stored position itself is moved.
  void Translate(QzPoint shift) override;
  void Rotate(float angle, int32_t width, int32_t height) override;
  // The angle stays.
  void Mirror(uint32_t code, int32_t width, int32_t height) override;

  std::string_view text() const;  // up to the first zero byte
  double x() const { return x_; }
  double y() const { return y_; }
  double angle() const { return angle_; }
  double scaleX() const { return scaleX_; }
  double scaleY() const { return scaleY_; }
  uint32_t textColor() const { return textColor_; }
  uint32_t backgroundColor() const { return backgroundColor_; }

 private:
  // Applies `move` to the drawn position.
  template <class Move>
  void MoveDrawnPosition(Move&& move);

  std::vector<uint8_t> text_;
  uint32_t fontKind_ = 0;
  std::vector<uint8_t> fontName_;
  uint32_t fontSize_ = 0;
  uint32_t style_ = 0;
  uint32_t horizontal_ = 0;
  uint32_t vertical_ = 0;
  uint32_t textColor_ = 0;
  uint32_t backgroundColor_ = 0;
  double scaleX_ = 1, scaleY_ = 1;
  double x_ = 0, y_ = 0;
  double angle_ = 0;
};

// A text item of the ungrouped legacy form of `version`: i32 text length and the text, u32 font kind, i32
// face length and the face, u32 size, style, horizontal and vertical alignment, text and background
// colour words, f64 scale x and y only from version 0x80010 on, i32 x and y, f64 angle. Short or
// inconsistent data is QZ_ERROR_DATA_CORRUPTED.
std::unique_ptr<OverlayTextItem> LoadLegacyTextItem(ByteReader& reader, uint32_t version);

}  // namespace qz
