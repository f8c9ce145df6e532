/*
 * Keeps an enhanced metafile shared between an item and its clones, together with a rectangle that
 * is worked out only when needed. While that rectangle is all 0, DrawnRect derives one from the
 * metafile's frame; drawing, scaling and moving go through it, and the last two store their
 * result, which ends the link to the frame. Rotation and mirror are remembered, not applied, and
 * either one stops DrawToDC. Serialize and the legacy loader fill the same fields from stored
 * bytes.
 */
#include "roi/overlay/metafile_item.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/guard.h"
#include "graphics/handles.h"
#include "roi/rounding.h"
#include "sbk/checked.h"

namespace qz {
namespace {

// Must lie outside the mirror codes: 0 is already a mirror, the one that flips rows.
constexpr int32_t kNoMirror = -1;

bool AllZero(const QzRect& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// a x b / c, rounded half away from zero.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  // The 64-bit product cannot overflow, and c must be positive. For 7 x 1 / 2 this gives (7 + 1) /
  // 2 = 4, and for -7 it gives -4, as the sign is put back after rounding.
  const int64_t product = int64_t{a} * b;
  const int64_t quotient = (std::abs(product) + c / 2) / c;
  return SaturatingCast<int32_t>(product < 0 ? -quotient : quotient);
}

std::shared_ptr<const Metafile> LoadedMetafile(ByteSpan bytes) {
  return std::make_shared<const Metafile>(Metafile::FromEnhancedBytes(bytes));
}

}  // namespace

OverlayMetafileItem::OverlayMetafileItem(std::shared_ptr<const Metafile> metafile, const QzRect* rect)
    : metafile_(std::move(metafile)) {
  if (!metafile_) throw QZ_ERROR_INVALID_METAFILE_HANDLE;
  if (rect) rect_ = *rect;
}

// An empty pointer from FindMetafile is refused by the constructor this delegates to.
OverlayMetafileItem::OverlayMetafileItem(const QzMetafile* handle, const QzRect* rect)
    : OverlayMetafileItem(FindMetafile(handle), rect) {}

QzRect OverlayMetafileItem::DrawnRect() const {
  // Only all four zeros stand for the frame; an empty rectangle elsewhere, such as 5, 5, 5, 5, is
  // returned as stored.
  if (!AllZero(rect_) || !metafile_) return rect_;
  // The frame, in hundredths of a millimetre, in pixels of the device that every context pretends to be.
  const emf::RectL& frame = metafile_->header().frame;
  constexpr int32_t kAcross = kDeviceWidthMillimetres * 100, kDown = kDeviceHeightMillimetres * 100;
  return {MulDiv(frame.left, kDeviceWidthPixels, kAcross), MulDiv(frame.top, kDeviceHeightPixels, kDown),
          MulDiv(frame.right, kDeviceWidthPixels, kAcross), MulDiv(frame.bottom, kDeviceHeightPixels, kDown)};
}

void OverlayMetafileItem::DrawToDC(DeviceContext& context, const OverlayView&) const {
  if (!metafile_) throw QZ_ERROR_NULL_POINTER;
  // Rotate with an angle of 0 clears an earlier turn, so the item draws again unless it is
  // mirrored.
  if (rotation_ != 0.0f || mirror_ != kNoMirror) return;
  metafile_->Play(context, DrawnRect());
}

std::unique_ptr<OverlayItem> OverlayMetafileItem::Clone() const {
  if (!metafile_) throw QZ_ERROR_NULL_POINTER;
  // Passes the stored rectangle, not DrawnRect, so a clone of an item on its own frame still
  // follows the frame.
  return std::make_unique<OverlayMetafileItem>(metafile_, &rect_);
}

std::unique_ptr<OverlayItem> OverlayMetafileItem::CloneAsDrawn() const {
  if (!metafile_) throw QZ_ERROR_NULL_POINTER;
  auto copy = std::make_unique<OverlayMetafileItem>(metafile_, &rect_);
  copy->mirror_ = mirror_;
  copy->rotation_ = rotation_;
  copy->width_ = width_;
  copy->height_ = height_;
  return copy;
}

void OverlayMetafileItem::Serialize(Oculon::PropertyExchange& exchange) {
  const bool loading = exchange.IsLoading();
  const std::span<const uint8_t> own = metafile_ ? metafile_->bytes() : std::span<const uint8_t>();
  if (own.size() > UINT32_MAX) throw QZ_ERROR_CONTAINER_LIMIT_UINT32;
  uint32_t size = static_cast<uint32_t>(own.size());
  exchange.Exchange32(&size);
  // The stored size is checked against the bytes left before anything is allocated for it.
  if (loading && (size > INT32_MAX || size > exchange.BytesLeft())) throw QZ_ERROR_DATA_CORRUPTED;
  std::vector<uint8_t> bytes(loading ? size : 0);
  // Storing hands over the metafile's own bytes without a copy; the cast is there because one
  // pointer type serves both directions.
  exchange.ExchangeBytes(loading ? bytes.data() : const_cast<uint8_t*>(own.data()), size);
  // Stored left, right, top, bottom.
  QzRect rect = rect_;
  // Loading goes through locals, so data that ends early leaves the item as it was.
  int32_t mirror = mirror_, width = width_, height = height_;
  float rotation = rotation_;
  for (int32_t* field : {&rect.left, &rect.right, &rect.top, &rect.bottom, &mirror})
    exchange.Exchange32(field);
  exchange.Exchange32(&rotation);
  exchange.Exchange32(&width);
  exchange.Exchange32(&height);
  if (!loading) return;
  // Comes before the other assignments because reading the metafile can fail; nothing after it
  // can.
  metafile_ = LoadedMetafile(bytes);
  rect_ = rect;
  mirror_ = mirror;
  rotation_ = rotation;
  width_ = width;
  height_ = height;
}

void OverlayMetafileItem::Scale(double sx, double sy) {
  // The own frame is a size in pixels too: it is scaled as a rectangle would be.
  const QzRect r = DrawnRect();
  rect_ = {RoundHalfAway(r.left * sx), RoundHalfAway(r.top * sy), RoundHalfAway(r.right * sx),
           RoundHalfAway(r.bottom * sy)};
}

void OverlayMetafileItem::Translate(QzPoint shift) {
  // Moving the all-0 rectangle of the own frame would make it an empty one: the frame in pixels moves.
  const QzRect r = DrawnRect();
  // Added in 64 bits and clamped: an edge at 2147483647 moved by 10 stays there, while the
  // opposite edge may still move.
  const auto moved = [](int32_t value, int32_t by) { return SaturatingCast<int32_t>(int64_t{value} + by); };
  rect_ = {moved(r.left, shift.x), moved(r.top, shift.y), moved(r.right, shift.x), moved(r.bottom, shift.y)};
}

void OverlayMetafileItem::Rotate(float angle, int32_t width, int32_t height) {
  // Replaces the angle and does not add to it: 90 and then -90 leaves -90, which still keeps the
  // item from drawing.
  rotation_ = angle;
  width_ = width;
  height_ = height;
}

void OverlayMetafileItem::Mirror(uint32_t code, int32_t width, int32_t height) {
  mirror_ = static_cast<int32_t>(code);
  width_ = width;
  height_ = height;
}

std::unique_ptr<OverlayMetafileItem> LoadLegacyMetafileItem(ByteReader& reader) {
  const auto size = reader.Read<uint32_t>();
  const ByteSpan bytes = reader.Take(size);
  QzRect rect{};
  // The order is that of the stored form, left and right before top and bottom, and not that of
  // QzRect's initialisers.
  for (int32_t* field : {&rect.left, &rect.right, &rect.top, &rect.bottom}) *field = reader.Read<int32_t>();
  return std::make_unique<OverlayMetafileItem>(LoadedMetafile(bytes), &rect);
}

}  // namespace qz
