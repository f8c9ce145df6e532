/*
 * Paints bitmap pixels onto a surface through a Painter, stretched onto an upright rectangle or
 * mapped onto a parallelogram. Both functions work backwards: the centre of a destination pixel
 * becomes a fraction of the target, and that fraction picks the source pixel. Both first test
 * whether source and surface share memory and then read from a copy. Without a mask, StretchPixels
 * works out the columns once and paints in spans, leaving plain 8-bit copies to the row functions;
 * with a mask it goes pixel by pixel, as ParallelogramPixels does.
 */
#include "graphics/blit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "graphics/blit_rows.h"

namespace qz {

namespace {

// The fourth byte is cleared for each operation, so surface pixels stay 24-bit values. An
// operation without a case acts as a copy.
uint32_t Combine(uint32_t destination, uint32_t source, RasterOp op) {
  switch (op) {
    case RasterOp::kAnd:
      return destination & source & 0xFFFFFF;
    case RasterOp::kOr:
      return (destination | source) & 0xFFFFFF;
    case RasterOp::kXor:
      return (destination ^ source) & 0xFFFFFF;
    default:
      return source & 0xFFFFFF;
  }
}

// A private copy of a source that shares memory with the surface being painted.
struct SourceCopy {
  std::vector<uint8_t> bytes;
  // Points into `bytes`. Moving the struct keeps this valid, since a moved vector hands over its
  // buffer; a copied struct would still point into the first one's bytes.
  BitmapView view;
};

bool Overlaps(const Surface& surface, const BitmapView& source) {
  if (!surface.pixels || !source.topRow) return false;
  const uint8_t* begin = surface.pixels;
  const uint8_t* end = surface.pixels + surface.height * surface.lineBytes;
  const ptrdiff_t span = source.height * std::abs(source.lineBytes);
  const uint8_t* low = source.lineBytes < 0 ? source.topRow - span : source.topRow;
  // The ranges are half-open: a source that begins exactly where the surface ends does not count
  // as overlapping.
  return low < end && low + span > begin;
}

SourceCopy CopyOf(const BitmapView& source) {
  SourceCopy copy;
  // Rows are packed afresh, whatever the stride of the source: 5 pixels of 24 bits take (120 + 31)
  // / 32 * 4 = 16 bytes. That many bytes are read from each source row, so its padding must be
  // readable too.
  const ptrdiff_t line = BitmapView::StoredLineBytes(source.width, source.bitCount);
  copy.bytes.resize(static_cast<size_t>(line) * source.height);
  for (int32_t y = 0; y < source.height; ++y) {
    std::copy_n(source.topRow + y * source.lineBytes, line, copy.bytes.data() + y * line);
  }
  // The palette span comes along and still refers to the caller's entries. Only the rows are
  // replaced, now stored top-down.
  copy.view = source;
  copy.view.topRow = copy.bytes.data();
  copy.view.lineBytes = line;
  return copy;
}

// Sorts the corners, so either may come first, and limits them to 32 bits. The result only bounds
// the loops; the scaling must use the corners as given, or a clamped one would shift the picture.
PixelRect OrderedDeviceRect(DevicePoint a, DevicePoint b) {
  auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return {clamp(std::min(a.x, b.x)), clamp(std::min(a.y, b.y)), clamp(std::max(a.x, b.x)),
          clamp(std::max(a.y, b.y))};
}

int32_t ToInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

void StretchPixels(Painter& painter, DevicePoint d0, DevicePoint d1, const BitmapView& sourceIn,
                   const QzRect& sourceRect, RasterOp op, const BitmapView* mask) {
  SourceCopy copy;
  const BitmapView* source = &sourceIn;
  // Without the copy, pixels already painted would be read back as source.
  if (Overlaps(painter.surface(), sourceIn)) {
    copy = CopyOf(sourceIn);
    source = &copy.view;
  }
  const double width = static_cast<double>(d1.x - d0.x);
  const double height = static_cast<double>(d1.y - d0.y);
  const int64_t sw = static_cast<int64_t>(sourceRect.right) - sourceRect.left;
  const int64_t sh = static_cast<int64_t>(sourceRect.bottom) - sourceRect.top;
  // Also keeps the divisions by spanX and spanY below from dividing by zero.
  if (width == 0 || height == 0 || sw == 0 || sh == 0) return;
  // Mirrored when exactly one of the two sizes is negative; two negative ones cancel out.
  const bool flipX = (width < 0) != (sw < 0);
  const bool flipY = (height < 0) != (sh < 0);
  const PixelRect box = OrderedDeviceRect(d0, d1);
  const int64_t sx0 = std::min<int64_t>(sourceRect.left, sourceRect.right);
  const int64_t sy0 = std::min<int64_t>(sourceRect.top, sourceRect.bottom);
  // The unclamped corners place the pixels, however far beyond the surface they lie.
  const double left = static_cast<double>(std::min(d0.x, d1.x));
  const double top = static_cast<double>(std::min(d0.y, d1.y));
  const double spanX = std::abs(width);
  const double spanY = std::abs(height);
  // With 4 destination columns from 0 and 8 source columns from 0, x = 1 gives u = 1.5 / 4 = 0.375
  // and column 3. Mirrored, u is 0.625 and the column 5.
  const auto sourceColumn = [&](int32_t x) {
    double u = (x + 0.5 - left) / spanX;
    if (flipX) u = 1 - u;
    return sx0 + static_cast<int64_t>(std::floor(u * static_cast<double>(std::abs(sw))));
  };
  const auto sourceRow = [&](int32_t y) {
    double v = (y + 0.5 - top) / spanY;
    if (flipY) v = 1 - v;
    return sy0 + static_cast<int64_t>(std::floor(v * static_cast<double>(std::abs(sh))));
  };
  if (!mask) {
    // Row by row: the source column of each destination column is worked out once, and the columns whose
    // source lies inside the bitmap are one run, as the mapping is monotonic.
    const PixelRect area = Intersection(box, painter.ClipBox());
    if (area.empty()) return;
    std::vector<int32_t> columns;
    int32_t first = area.right, last = area.left;
    for (int32_t x = area.left; x < area.right; ++x) {
      const int64_t sx = sourceColumn(x);
      // The source rectangle may reach beyond the bitmap; such columns stay out of the run.
      if (sx < 0 || sx >= source->width) continue;
      if (columns.empty()) first = x;
      // Entry i belongs to destination column first + i.
      columns.resize(static_cast<size_t>(x - first) + 1);
      columns.back() = static_cast<int32_t>(sx);
      last = x + 1;
    }
    if (columns.empty()) return;
    // Rising columns whose steps differ by at most one and that advance by one on average must
    // advance by exactly one: 10 columns reading 5 to 14 span 9. Only the horizontal scale
    // matters, as the source row is looked up for each y.
    const bool unitCopy =
        op == RasterOp::kCopy && !flipX && columns.back() - columns.front() == last - first - 1;
    // Padded with black to 256 entries, so no byte of an 8-bit row can index beyond it.
    std::array<uint32_t, 256> palette{};
    bool greyRamp = true;
    for (size_t i = 0; i < palette.size(); ++i) {
      palette[i] = i < source->palette.size() ? source->palette[i] & 0xFFFFFF : 0;
      // Needs all 256 entries to match, so a shorter palette is never taken for the ramp and goes
      // through the lookup.
      greyRamp = greyRamp && palette[i] == i * 0x010101u;
    }
    for (int32_t y = area.top; y < area.bottom; ++y) {
      const int64_t sy = sourceRow(y);
      if (sy < 0 || sy >= source->height) continue;
      const uint8_t* in = source->topRow + sy * source->lineBytes;
      painter.ForEachSpan(y, first, last, [&](uint32_t* row, int32_t a, int32_t b) {
        // Shifted so that the destination column indexes it directly: column[first] is columns[0].
        const int32_t* column = columns.data() - first;
        if (unitCopy) {
          // The common 1:1 copy, with nothing to combine.
          const int32_t offset = column[a];
          // Depths other than 8 and 32 fall through to the switch below, which gives the same
          // pixels for a copy.
          if (source->bitCount == 8) {
            const auto count = static_cast<size_t>(b - a);
            if (greyRamp) {
              ExpandGreyRow(in + offset, row + a, count);
            } else {
              LookUpRow(in + offset, palette.data(), row + a, count);
            }
            return;
          }
          if (source->bitCount == 32) {
            const uint8_t* from = in + 4 * static_cast<ptrdiff_t>(offset);
            for (int32_t x = a; x < b; ++x, from += 4) {
              // Puts the pixel together from three bytes, which drops the fourth byte of the
              // source.
              row[x] = from[0] | from[1] << 8 | static_cast<uint32_t>(from[2]) << 16;
            }
            return;
          }
        }
        switch (source->bitCount) {
          case 8:
            for (int32_t x = a; x < b; ++x) row[x] = Combine(row[x], palette[in[column[x]]], op);
            break;
          case 32:
            for (int32_t x = a; x < b; ++x) {
              const uint8_t* p = in + 4 * static_cast<ptrdiff_t>(column[x]);
              row[x] = Combine(row[x], p[0] | p[1] << 8 | static_cast<uint32_t>(p[2]) << 16, op);
            }
            break;
          default:
            for (int32_t x = a; x < b; ++x) {
              row[x] = Combine(row[x], source->PixelAt(column[x], static_cast<int32_t>(sy)), op);
            }
            break;
        }
      });
    }
    return;
  }
  painter.ForEachPixel(box, [&](int32_t x, int32_t y, uint32_t& pixel) {
    double u = (x + 0.5 - left) / spanX;
    double v = (y + 0.5 - top) / spanY;
    if (flipX) u = 1 - u;
    if (flipY) v = 1 - v;
    const int64_t sx = sx0 + static_cast<int64_t>(std::floor(u * static_cast<double>(std::abs(sw))));
    const int64_t sy = sy0 + static_cast<int64_t>(std::floor(v * static_cast<double>(std::abs(sh))));
    // Must come before the casts to 32 bits and before PixelAt, which requires a position inside
    // the bitmap.
    if (sx < 0 || sy < 0 || sx >= source->width || sy >= source->height) return false;
    // The mask is addressed by source position, not by destination, so it is stretched and
    // mirrored along with the picture. Positions beyond the mask count as 0.
    if (mask && (sx >= mask->width || sy >= mask->height ||
                 mask->PixelAt(static_cast<int32_t>(sx), static_cast<int32_t>(sy)) == 0)) {
      return false;
    }
    pixel = Combine(pixel, source->PixelAt(static_cast<int32_t>(sx), static_cast<int32_t>(sy)), op);
    return true;
  });
}

void ParallelogramPixels(Painter& painter, const std::array<DevicePoint, 3>& corners,
                         const BitmapView& sourceIn, const QzRect& sourceRect, const BitmapView* mask) {
  SourceCopy copy;
  const BitmapView* source = &sourceIn;
  if (Overlaps(painter.surface(), sourceIn)) {
    copy = CopyOf(sourceIn);
    source = &copy.view;
  }
  const DevicePoint p0 = corners[0], p1 = corners[1], p2 = corners[2];
  const double e1x = static_cast<double>(p1.x - p0.x), e1y = static_cast<double>(p1.y - p0.y);
  const double e2x = static_cast<double>(p2.x - p0.x), e2y = static_cast<double>(p2.y - p0.y);
  // Twice the signed area of the triangle between the corners. It is 0 when they lie on one line,
  // and negative for a mirrored parallelogram, which the divisions by it below allow for.
  const double det = e1x * e2y - e1y * e2x;
  const int64_t sw = static_cast<int64_t>(sourceRect.right) - sourceRect.left;
  const int64_t sh = static_cast<int64_t>(sourceRect.bottom) - sourceRect.top;
  // A source rectangle of negative size draws nothing here, whereas StretchPixels mirrors it.
  if (std::abs(det) < 1e-9 || sw <= 0 || sh <= 0) return;
  // The fourth corner follows from the other three and is needed for the bounding box.
  const int64_t xs[4] = {p0.x, p1.x, p2.x, p1.x + p2.x - p0.x};
  const int64_t ys[4] = {p0.y, p1.y, p2.y, p1.y + p2.y - p0.y};
  const PixelRect box =
      Intersection({ToInt32(*std::min_element(xs, xs + 4)), ToInt32(*std::min_element(ys, ys + 4)),
                    ToInt32(*std::max_element(xs, xs + 4)), ToInt32(*std::max_element(ys, ys + 4))},
                   painter.ClipBox());
  painter.ForEachPixel(box, [&](int32_t x, int32_t y, uint32_t& pixel) {
    const double px = x + 0.5 - static_cast<double>(p0.x);
    const double py = y + 0.5 - static_cast<double>(p0.y);
    // Solves p = u * e1 + v * e2 for the pixel centre. With corners (0, 0), (4, 0) and (0, 2), det
    // is 8; pixel (1, 1) has its centre at (1.5, 1.5), so u = 3 / 8 and v = 6 / 8.
    const double u = (px * e2y - py * e2x) / det;
    const double v = (e1x * py - e1y * px) / det;
    // The box also covers pixels outside the slanted edges, which end here. A u of 1 would select
    // the column just past the source rectangle.
    if (!(u >= 0 && u < 1 && v >= 0 && v < 1)) return false;
    // The cast rounds down, as u and v are not negative here. In the example, a source of 8 by 4
    // gives column 3 and row 3.
    const int64_t sx = sourceRect.left + static_cast<int64_t>(u * static_cast<double>(sw));
    const int64_t sy = sourceRect.top + static_cast<int64_t>(v * static_cast<double>(sh));
    if (sx < 0 || sy < 0 || sx >= source->width || sy >= source->height) return false;
    const int32_t ix = static_cast<int32_t>(sx);
    const int32_t iy = static_cast<int32_t>(sy);
    if (mask && (ix >= mask->width || iy >= mask->height || mask->PixelAt(ix, iy) == 0)) return false;
    pixel = source->PixelAt(ix, iy) & 0xFFFFFF;
    return true;
  });
}

}  // namespace qz
