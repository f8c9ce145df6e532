/*
 * Keeps a text with its font, colours, position, angle and scales, and draws, stores, moves and
 * turns it. The position is stored unscaled, so drawing multiplies it by the scales while a move
 * works on the multiplied position and divides the result back. Text and face are kept as raw
 * bytes; drawing and cloning use them only up to the first zero byte, while Serialize writes all
 * of them. The legacy loader reads its fields in a fixed order and builds the item through the
 * ordinary constructor.
 */
#include "roi/overlay/text_item.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/guard.h"
#include "qzocore/regions.h"
#include "roi/draw/text_lines.h"
#include "roi/overlay/item_geometry.h"
#include "roi/rounding.h"

namespace qz {
namespace {

constexpr uint32_t kLegacyScaledVersion = 0x80010;
// The face that a context reports holds at most 31 characters.
constexpr size_t kFaceLength = 31;

// The limit is checked here because Serialize stores the length as a u32.
std::vector<uint8_t> CopiedBytes(std::string_view text) {
  if (text.size() > UINT32_MAX) throw QZ_ERROR_CONTAINER_LIMIT_UINT32;
  return {text.begin(), text.end()};
}

// Bytes up to the first zero byte.
std::string_view UpToZero(const std::vector<uint8_t>& bytes) {
  // Without a zero byte the search ends at the end, so the view covers all bytes.
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  return {reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(end - bytes.begin())};
}

// A u32 length and the bytes. A stored length is checked against the bytes left before it is allocated.
void ExchangeByteString(Oculon::PropertyExchange& exchange, std::vector<uint8_t>& bytes) {
  if (bytes.size() > UINT32_MAX) throw QZ_ERROR_CONTAINER_LIMIT_UINT32;
  // When loading, the exchange replaces this value with the stored length, which then sizes the
  // buffer.
  uint32_t length = static_cast<uint32_t>(bytes.size());
  exchange.Exchange32(&length);
  if (exchange.IsLoading()) {
    if (length > INT32_MAX || length > exchange.BytesLeft()) throw QZ_ERROR_DATA_CORRUPTED;
    bytes.assign(length, 0);
  }
  exchange.ExchangeBytes(bytes.data(), length);
}

// A colour word, red byte first.
void ExchangeColor(Oculon::PropertyExchange& exchange, uint32_t& word) {
  // For 0x00112233 the bytes go out as 11, 22, 33, 00.
  uint8_t bytes[4] = {static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8),
                      static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 24)};
  for (uint8_t& byte : bytes) exchange.Exchange8(&byte);
  // Rebuilding the word serves both directions: loaded bytes give the new value, stored ones give
  // back the same word.
  word = uint32_t{bytes[2]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[0]} << 16 | uint32_t{bytes[3]} << 24;
}

// The fourth byte does not count: 0xFF808080 is as grey as 0x00808080.
bool IsGrey(uint32_t word) {
  const uint8_t blue = static_cast<uint8_t>(word);
  return static_cast<uint8_t>(word >> 8) == blue && static_cast<uint8_t>(word >> 16) == blue;
}

// Selects the font that the context had back.
class FontRestore {
 public:
  // The font is held by value, because selecting another one changes the context's state.
  explicit FontRestore(DeviceContext& context) : context_(context), font_(context.state().font) {}
  FontRestore(const FontRestore&) = delete;
  FontRestore& operator=(const FontRestore&) = delete;
  ~FontRestore() { context_.SelectFont(font_); }

 private:
  DeviceContext& context_;
  FontSpec font_;
};

}  // namespace

OverlayTextItem::OverlayTextItem(std::string_view text, const TextItemFont& font, double x, double y,
                                 double angle, double scaleX, double scaleY)
    : text_(CopiedBytes(text)),
      fontKind_(font.kind),
      fontName_(CopiedBytes(font.face)),
      fontSize_(font.size),
      style_(font.style),
      horizontal_(font.horizontal),
      vertical_(font.vertical),
      textColor_(font.textColor),
      backgroundColor_(font.backgroundColor),
      scaleX_(scaleX),
      scaleY_(scaleY),
      x_(x),
      y_(y),
      angle_(angle) {}

std::string_view OverlayTextItem::text() const { return UpToZero(text_); }

void OverlayTextItem::DrawToDC(DeviceContext& context, const OverlayView&) const {
  const FontRestore restore(context);
  // Fonts take their angle in tenths of a degree: 45.5 becomes 455.
  int32_t tenths = SaturatingCast<int32_t>(angle_ * 10);
  const std::string face(UpToZero(fontName_));
  // With a kind above the stock fonts nothing is selected, and the text is drawn in the font the
  // context already has.
  if (fontKind_ <= kDefaultGuiFont) {
    context.SelectFont(FontOf(fontKind_, static_cast<int32_t>(fontSize_), tenths, style_, face.c_str()));
  }
  if (scaleX_ != 1.0 || scaleY_ != 1.0) {
    // The font as it came out, stretched by the scales, with its angle turned as the scales turn it.
    const TextMetrics metrics = context.GetTextMetrics();
    // The two factors turn tenths of a degree into radians and back.
    const int32_t turned =
        RoundHalfAway(ScaleAngle(tenths * 0.0017453292519943296, scaleX_, scaleY_) * 572.9577951308232);
    FontSpec stretched;
    stretched.height = RoundHalfAway(metrics.height * scaleY_);
    stretched.width = RoundHalfAway(metrics.averageCharWidth * scaleX_);
    // Only a made font is turned; a stretched stock font stays level, matching the zero radians
    // used below.
    stretched.escapement = fontKind_ == kMadeFont ? turned : 0;
    stretched.weight = metrics.weight;
    stretched.italic = metrics.italic;
    stretched.underline = metrics.underline;
    stretched.strikeOut = metrics.strikeOut;
    stretched.face = metrics.face.substr(0, kFaceLength);
    context.SelectFont(stretched);
    // The line direction computed below must follow the turned angle, or the lines would run at a
    // different slope from their letters.
    tenths = turned;
  }
  context.SetTextAlign(TextAlignFromOptions(horizontal_, vertical_));
  const double radians = fontKind_ == kMadeFont ? tenths * 3.141592653589793 / 1800.0 : 0.0;
  const MeasuredText measured = MeasureLines(context, text());
  // A stored x of 10 with a scale of 2 is drawn at 20.
  DrawLines(context, measured, RoundHalfAway(x_ * scaleX_), RoundHalfAway(y_ * scaleY_), textColor_,
            backgroundColor_, radians);
}

// The views in `font` point into this item and only have to last until the constructor has copied
// them. Bytes after the first zero byte do not reach the clone.
std::unique_ptr<OverlayItem> OverlayTextItem::Clone() const {
  const TextItemFont font{fontKind_,   UpToZero(fontName_), fontSize_,  style_,
                          horizontal_, vertical_,           textColor_, backgroundColor_};
  return std::make_unique<OverlayTextItem>(text(), font, x_, y_, angle_, scaleX_, scaleY_);
}

// This order is the stored layout for both loading and saving, so a field moved here makes
// existing data unreadable.
void OverlayTextItem::Serialize(Oculon::PropertyExchange& exchange) {
  ExchangeByteString(exchange, text_);
  exchange.Exchange32(&fontKind_);
  ExchangeByteString(exchange, fontName_);
  for (uint32_t* field : {&fontSize_, &style_, &horizontal_, &vertical_}) exchange.Exchange32(field);
  ExchangeColor(exchange, textColor_);
  ExchangeColor(exchange, backgroundColor_);
  for (double* field : {&scaleX_, &scaleY_, &x_, &y_, &angle_}) exchange.Exchange64(field);
}

bool OverlayTextItem::IsColored() const { return !IsGrey(textColor_) || !IsGrey(backgroundColor_); }

// Only the factors change. Scaling by 2 and then by 1.5 leaves a factor of 3, and position and
// font size stay as stored.
void OverlayTextItem::Scale(double sx, double sy) {
  scaleX_ *= sx;
  scaleY_ *= sy;
}

template <class Move>
void OverlayTextItem::MoveDrawnPosition(Move&& move) {
  if (scaleX_ == 0 || scaleY_ == 0) {
    // Nothing can be divided by the scales: the stored position moves instead.
    move(x_, y_);
    return;
  }
  // With x 10, scale 2 and a shift of 5, the drawn 20 becomes 25 and 12.5 is stored, which draws
  // at 25 again.
  double x = x_ * scaleX_, y = y_ * scaleY_;
  move(x, y);
  x_ = x / scaleX_;
  y_ = y / scaleY_;
}

void OverlayTextItem::Translate(QzPoint shift) {
  MoveDrawnPosition([&](double& x, double& y) { x += shift.x, y += shift.y; });
}

void OverlayTextItem::Rotate(float angle, int32_t width, int32_t height) {
  const ItemTurn turn(angle, width, height);
  MoveDrawnPosition([&](double& x, double& y) { turn.Apply(x, y); });
  // The sum is not wrapped: 350 turned by 20 is kept as 370.
  angle_ += angle;
}

void OverlayTextItem::Mirror(uint32_t code, int32_t width, int32_t height) {
  MoveDrawnPosition([&](double& x, double& y) { MirrorPoint(code, width, height, x, y); });
}

namespace {

// The result is a view of the reader's bytes, not a copy, so it must be used while they exist.
std::string_view ReadLegacyString(ByteReader& reader) {
  const auto length = reader.Read<int32_t>();
  if (length < 0) throw QZ_ERROR_DATA_CORRUPTED;
  const ByteSpan bytes = reader.Take(static_cast<uint32_t>(length));
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::unique_ptr<OverlayTextItem> LoadLegacyTextItem(ByteReader& reader, uint32_t version) {
  const std::string_view text = ReadLegacyString(reader);
  TextItemFont font;
  font.kind = reader.Read<uint32_t>();
  font.face = ReadLegacyString(reader);
  for (uint32_t* field :
       {&font.size, &font.style, &font.horizontal, &font.vertical, &font.textColor, &font.backgroundColor})
    *field = reader.Read<uint32_t>();
  double scaleX = 1, scaleY = 1;
  // Versions from kOverlayGroupedVersion on are excluded as well; outside this window no scale
  // bytes are consumed, and reading them would shift each later field.
  if (version >= kLegacyScaledVersion && version < static_cast<uint32_t>(kOverlayGroupedVersion)) {
    scaleX = reader.Read<double>();
    scaleY = reader.Read<double>();
  }
  const auto x = reader.Read<int32_t>();
  const auto y = reader.Read<int32_t>();
  const auto angle = reader.Read<double>();
  auto item = std::make_unique<OverlayTextItem>(text, font, x, y, angle);
  // A new item has scales of 1, so multiplying them sets exactly the factors read.
  if (scaleX != 1.0 || scaleY != 1.0) item->Scale(scaleX, scaleY);
  return item;
}

}  // namespace qz
