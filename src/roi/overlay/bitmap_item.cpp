/*
 * Keeps a rectangle of 32-bit pixels, draws it to a device context or into an RGB32 image, and
 * stores, loads and transforms it. The corner (x_, y_) places the bitmap until three corners of a
 * parallelogram are set; from then on those decide where it is drawn. A pixel is drawn whole or
 * not at all, depending on its top byte. Code that replaces the pixels ends with `PixelsChanged`,
 * which rebuilds the mask used for drawing to a device context. Turning and mirroring move only
 * the corners, while scaling also resamples the pixels.
 */
#include "roi/overlay/bitmap_item.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/guard.h"
#include "core/image/owned_image.h"
#include "core/image/pixel_view.h"
#include "qzocore/resample.h"
#include "roi/overlay/item_geometry.h"
#include "roi/rounding.h"
#include "sbk/checked.h"

namespace qz {
namespace {

constexpr uint32_t kFourthByte = 0xFF000000u;
// In stored data, six of these in place of the corners mean that the item has no parallelogram.
constexpr double kNoParallelogram = -1.0;
// What a 1-bit mask's bits stand for: 0 leaves the destination, 1 lets the pixel through.
constexpr uint32_t kMaskPalette[] = {0, 0xFFFFFF};

// Only a zero top byte counts as opaque: 0x00FF0000 is drawn, 0x01FF0000 is not. There are no
// degrees of transparency.
bool Opaque(uint32_t pixel) { return (pixel & kFourthByte) == 0; }

// Both sizes are held to the int32_t range because drawing and scaling cast them to int32_t; the
// product is formed in size_t.
size_t PixelCount(uint32_t rows, uint32_t columns) {
  if (rows > INT32_MAX || columns > INT32_MAX) throw QZ_ERROR_INVALID_PARAMETER;
  return static_cast<size_t>(rows) * columns;
}

// Bytes in one row of the mask: whole 16-bit words.
size_t MaskLineBytes(uint32_t columns) { return (static_cast<size_t>(columns) + 15) / 16 * 2; }

QzPoint Rounded(double x, double y) { return {RoundHalfAway(x), RoundHalfAway(y)}; }

}  // namespace

// Copies the first rows * columns pixels and ignores what follows them; too few pixels throw. When
// either size is 0, neither size is taken over, so the sizes and the pixel vector stay in step.
OverlayBitmapItem::OverlayBitmapItem(double x, double y, std::span<const uint32_t> pixels, uint32_t rows,
                                     uint32_t columns, const Parallelogram* parallelogram)
    : x_(x), y_(y) {
  const size_t count = PixelCount(rows, columns);
  if (pixels.size() < count) throw QZ_ERROR_INVALID_PARAMETER;
  if (count > 0) {
    rows_ = rows;
    columns_ = columns;
    pixels_.assign(pixels.begin(), pixels.begin() + static_cast<ptrdiff_t>(count));
  }
  if (parallelogram) parallelogram_ = *parallelogram;
  PixelsChanged();
}

namespace {

// Returns a view of the array's own memory, so the array must outlive its use. An empty array
// returns before its data pointer is asked for, with `rows` and `columns` already set, which is
// why the caller takes them over only along with pixels.
std::span<const uint32_t> ArrayPixels(const Array2D_struct& array, uint32_t& rows, uint32_t& columns) {
  ThrowIfFailed(GetArray2DSize(&array, &rows, &columns));
  if (rows == 0 || columns == 0) return {};
  const void* data = nullptr;
  ThrowIfFailed(GetConstArray2DPtr(&array, &data));
  return {static_cast<const uint32_t*>(NonNull(data)), PixelCount(rows, columns)};
}

}  // namespace

// The unnamed flag has no effect on the result.
OverlayBitmapItem::OverlayBitmapItem(double x, double y, const Array2D_struct& pixels, bool,
                                     const Parallelogram* parallelogram)
    : x_(x), y_(y) {
  uint32_t rows = 0, columns = 0;
  const std::span<const uint32_t> words = ArrayPixels(pixels, rows, columns);
  if (!words.empty()) {
    rows_ = rows;
    columns_ = columns;
    pixels_.assign(words.begin(), words.end());
  }
  if (parallelogram) parallelogram_ = *parallelogram;
  PixelsChanged();
}

// Must run after each change of the pixels or their size, since the mask is derived from both.
// Without a transparent pixel, or without pixels at all, the mask stays empty and drawing passes
// none.
void OverlayBitmapItem::PixelsChanged() {
  hasTransparency_ = !std::all_of(pixels_.begin(), pixels_.end(), Opaque);
  maskBits_.clear();
  if (!hasTransparency_) return;
  // 17 columns need two 16-bit words, so 4 bytes a row.
  const size_t line = MaskLineBytes(columns_);
  maskBits_.assign(line * rows_, 0);
  for (uint32_t row = 0; row < rows_; ++row) {
    const uint32_t* in = pixels_.data() + static_cast<size_t>(row) * columns_;
    uint8_t* out = maskBits_.data() + line * row;
    for (uint32_t column = 0; column < columns_; ++column) {
      // The leftmost pixel is the highest bit: column 10 sets 0x80 >> 2 = 0x20 in byte 1.
      if (Opaque(in[column])) out[column / 8] |= static_cast<uint8_t>(0x80 >> (column % 8));
    }
  }
}

// Corners come as top left, top right, bottom left, each x before y; the fourth follows from them.
// A bitmap of 4 columns and 3 rows at (10, 20) gives {10, 20, 14, 20, 10, 23}.
Parallelogram OverlayBitmapItem::CurrentParallelogram() const {
  if (parallelogram_) return *parallelogram_;
  return {x_, y_, x_ + columns_, y_, x_, y_ + rows_};
}

void OverlayBitmapItem::DrawToDC(DeviceContext& context, const OverlayView&) const {
  if (pixels_.empty()) return;
  const auto width = static_cast<int32_t>(columns_), height = static_cast<int32_t>(rows_);
  const BitmapView source{reinterpret_cast<const uint8_t*>(pixels_.data()), width, height, 32,
                          static_cast<ptrdiff_t>(columns_) * 4};
  // Built even when `maskBits_` is empty, but handed on only if there is transparency.
  const BitmapView mask{maskBits_.data(), width, height, 1, static_cast<ptrdiff_t>(MaskLineBytes(columns_)),
                        kMaskPalette};
  // Transparent pixels leave the destination as it is, on the rectangle as on the parallelogram.
  const BitmapView* masked = hasTransparency_ ? &mask : nullptr;
  const QzRect whole{0, 0, width, height};
  if (parallelogram_) {
    const Parallelogram& p = *parallelogram_;
    context.ParallelogramBitmap({Rounded(p[0], p[1]), Rounded(p[2], p[3]), Rounded(p[4], p[5])}, source,
                                whole, masked);
    return;
  }
  const QzPoint at = Rounded(x_, y_);
  // The far edges are summed in 64 bits and then clamped, as a position near INT32_MAX plus the
  // size would overflow int32_t.
  const QzRect destination{at.x, at.y, SaturatingCast<int32_t>(int64_t{at.x} + width),
                           SaturatingCast<int32_t>(int64_t{at.y} + height)};
  context.StretchBitmap(destination, source, whole, RasterOp::kCopy, masked);
}

// The type check comes first, so a wrong image type throws even for an item without pixels.
void OverlayBitmapItem::DrawToImage() const {
  Image& image = Required(target);
  if (image.pixelType != QZ_IMAGE_RGB32) throw QZ_ERROR_INVALID_IMAGE_TYPE;
  // A turned or mirrored bitmap is drawn on its parallelogram, as on a screen.
  if (parallelogram_) return OverlayItem::DrawToImage();
  if (pixels_.empty() || !image.pixels) return;
  const QzPoint at = Rounded(x_, y_);
  // Clips in bitmap coordinates. With at.x = -3, 10 columns and an image 5 wide, columns 3 to 7
  // land on image columns 0 to 4. A bitmap wholly outside gives an end not above its start, and
  // the loops do nothing. Widening before the negation keeps INT32_MIN from overflowing.
  const int64_t firstRow = std::max<int64_t>(0, -int64_t{at.y});
  const int64_t firstColumn = std::max<int64_t>(0, -int64_t{at.x});
  const int64_t endRow = std::min<int64_t>(rows_, int64_t{image.height} - at.y);
  const int64_t endColumn = std::min<int64_t>(columns_, int64_t{image.width} - at.x);
  const PixelView<PixelRGB32> to = PixelsOf<PixelRGB32>(image);
  for (int64_t row = firstRow; row < endRow; ++row) {
    const uint32_t* in = pixels_.data() + row * columns_;
    for (int64_t column = firstColumn; column < endColumn; ++column) {
      if (Opaque(in[column])) std::memcpy(to.address(at.x + column, at.y + row), &in[column], 4);
    }
  }
}

std::unique_ptr<OverlayItem> OverlayBitmapItem::Clone() const {
  return std::make_unique<OverlayBitmapItem>(x_, y_, std::span<const uint32_t>(pixels_), rows_, columns_,
                                             parallelogram_ ? &*parallelogram_ : nullptr);
}

// One sequence of exchanges serves both directions, so its order is the stored format. Loading
// works on locals until everything has been read.
void OverlayBitmapItem::Serialize(Oculon::PropertyExchange& exchange) {
  const bool loading = exchange.IsLoading();
  double x = x_, y = y_;
  uint32_t rows = rows_, columns = columns_;
  exchange.Exchange64(&x);
  exchange.Exchange64(&y);
  exchange.Exchange32(&rows);
  exchange.Exchange32(&columns);
  // Each pixel is stored red, green, blue, fourth byte. The stored size is checked against the bytes left
  // before anything is allocated for it.
  if (loading &&
      (rows > INT32_MAX || columns > INT32_MAX ||
       SaturatingMul(SaturatingMul(uint64_t{rows}, uint64_t{columns}), uint64_t{4}) > exchange.BytesLeft()))
    throw QZ_ERROR_DATA_CORRUPTED;
  const size_t count = PixelCount(rows, columns);
  std::vector<uint8_t> stored(count * 4);
  // Shifts make the byte order independent of the machine: 0x00112233 is stored as 11 22 33 00.
  if (!loading) {
    for (size_t i = 0; i < count; ++i) {
      const uint32_t pixel = pixels_[i];
      stored[4 * i] = static_cast<uint8_t>(pixel >> 16);
      stored[4 * i + 1] = static_cast<uint8_t>(pixel >> 8);
      stored[4 * i + 2] = static_cast<uint8_t>(pixel);
      stored[4 * i + 3] = static_cast<uint8_t>(pixel >> 24);
    }
  }
  exchange.ExchangeBytes(stored.data(), stored.size());
  Parallelogram corners;
  corners.fill(kNoParallelogram);
  if (parallelogram_) corners = *parallelogram_;
  for (double& value : corners) exchange.Exchange64(&value);
  if (!loading) return;

  std::vector<uint32_t> pixels(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = &stored[4 * i];
    pixels[i] = uint32_t{p[2]} | uint32_t{p[1]} << 8 | uint32_t{p[0]} << 16 | uint32_t{p[3]} << 24;
  }
  // The reads that can fail are behind us, so a failed exchange leaves the item as it was.
  x_ = x;
  y_ = y;
  // A stored size such as 0 by 5 becomes 0 by 0.
  rows_ = count ? rows : 0;
  columns_ = count ? columns : 0;
  pixels_ = std::move(pixels);
  // A single value other than the marker is enough to make the corners count.
  const bool none =
      std::all_of(corners.begin(), corners.end(), [](double v) { return v == kNoParallelogram; });
  parallelogram_.reset();
  if (!none) parallelogram_ = corners;
  PixelsChanged();
}

// A new size below 1 in either direction leaves the item without pixels, yet its position and
// corners are still scaled.
void OverlayBitmapItem::Scale(double sx, double sy) {
  const int32_t columns = RoundHalfAway(columns_ * sx), rows = RoundHalfAway(rows_ * sy);
  std::vector<uint32_t> pixels;
  if (!pixels_.empty() && columns >= 1 && rows >= 1) {
    // Worked on copies, so that a failure changes nothing.
    OwnedImage image(
        ImageShape{QZ_IMAGE_RGB32, static_cast<int32_t>(columns_), static_cast<int32_t>(rows_), 0}, {});
    const PixelView<PixelRGB32> in = PixelsOf<PixelRGB32>(image);
    for (uint32_t row = 0; row < rows_; ++row)
      std::memcpy(in.address(0, row), pixels_.data() + static_cast<size_t>(row) * columns_,
                  size_t{columns_} * 4);
    // Resamples in place, so `image` has the new size afterwards. Zero order picks existing pixels
    // instead of averaging, which would blend the top bytes that decide on transparency.
    ThrowIfFailed(ResampleImpl(&image, &image, nullptr, columns, rows, QZ_INTERPOLATE_ZERO_ORDER));
    pixels.resize(static_cast<size_t>(rows) * static_cast<size_t>(columns));
    const PixelView<const PixelRGB32> out = PixelsOf<const PixelRGB32>(std::as_const(image));
    for (int32_t row = 0; row < rows; ++row)
      std::memcpy(pixels.data() + static_cast<size_t>(row) * columns, out.address(0, row),
                  size_t(columns) * 4);
  }
  const bool empty = pixels.empty();
  pixels_ = std::move(pixels);
  rows_ = empty ? 0 : static_cast<uint32_t>(rows);
  columns_ = empty ? 0 : static_cast<uint32_t>(columns);
  x_ *= sx;
  y_ *= sy;
  if (parallelogram_) {
    for (size_t i = 0; i < 6; i += 2) (*parallelogram_)[i] *= sx, (*parallelogram_)[i + 1] *= sy;
  }
  PixelsChanged();
}

// The mask depends only on the pixels, so it needs no rebuilding here.
void OverlayBitmapItem::Translate(QzPoint shift) {
  x_ += shift.x;
  y_ += shift.y;
  if (parallelogram_) {
    for (size_t i = 0; i < 6; i += 2) (*parallelogram_)[i] += shift.x, (*parallelogram_)[i + 1] += shift.y;
  }
}

// Starts from the present corners, so turns add up without resampling the pixels. The item has a
// parallelogram afterwards, even if it had none before.
void OverlayBitmapItem::Rotate(float angle, int32_t width, int32_t height) {
  const ItemTurn turn(angle, width, height);
  Parallelogram corners = CurrentParallelogram();
  for (size_t i = 0; i < 6; i += 2) turn.Apply(corners[i], corners[i + 1]);
  parallelogram_ = corners;
}

// The corners keep their order, so after a left-right mirror the first lies to the right of the
// second, and drawing flips the bitmap.
void OverlayBitmapItem::Mirror(uint32_t code, int32_t width, int32_t height) {
  Parallelogram corners = CurrentParallelogram();
  for (size_t i = 0; i < 6; i += 2) MirrorPoint(code, width, height, corners[i], corners[i + 1]);
  parallelogram_ = corners;
}

// Reads whole-number positions, then rows before columns, then pixels as 32-bit words; the item
// gets no parallelogram.
std::unique_ptr<OverlayBitmapItem> LoadLegacyBitmapItem(ByteReader& reader) {
  const auto x = reader.Read<int32_t>();
  const auto y = reader.Read<int32_t>();
  const auto rows = reader.Read<uint32_t>();
  const auto columns = reader.Read<uint32_t>();
  if (rows > INT32_MAX || columns > INT32_MAX) throw QZ_ERROR_DATA_CORRUPTED;
  // Comes before the allocation, so that a damaged size does not reserve memory for pixels that
  // the data does not hold.
  reader.Require(SaturatingMul(uint64_t{rows}, uint64_t{columns}), 4);
  const size_t count = static_cast<size_t>(rows) * columns;
  std::vector<uint32_t> pixels(count);
  for (uint32_t& pixel : pixels) pixel = reader.Read<uint32_t>();
  return std::make_unique<OverlayBitmapItem>(x, y, std::span<const uint32_t>(pixels), rows, columns);
}

}  // namespace qz
