/*
 * Writes pixels to a surface through a clip and, on request, keeps a bitmap of what was touched.
 * SetClip turns the rectangles it is given into disjoint ones inside the surface, and FillSpan
 * relies on that when it indexes a row, as the clip is its only bounds check. While a recording
 * exists, each write also marks its pixels there.
 */
#include "graphics/painter.h"

#include <algorithm>
#include <bit>

namespace qz {

PaintedPixels::PaintedPixels(int32_t width, int32_t height)
    : width_(width), bits_((static_cast<size_t>(width) * height + 63) / 64) {}

// Rows follow each other without padding, so pixel (x, y) is bit y * width_ + x. With width 100,
// Mark(1, 20, 40) covers bits 120 to 139: 8 bits at the end of word 1, then 12 in word 2.
void PaintedPixels::Mark(int32_t y, int32_t x0, int32_t x1) {
  for (size_t i = static_cast<size_t>(y) * width_ + x0, end = i + (x1 - x0); i < end;) {
    const size_t word = i / 64;
    const unsigned first = i % 64;
    const unsigned count = static_cast<unsigned>(std::min<size_t>(64 - first, end - i));
    // Shifting a 64-bit value by 64 is undefined, so a full word gets its own mask.
    bits_[word] |= (count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1) << first;
    i += count;
  }
}

bool PaintedPixels::Contains(int32_t x, int32_t y) const {
  const size_t i = static_cast<size_t>(y) * width_ + x;
  return bits_[i / 64] >> (i % 64) & 1;
}

bool PaintedPixels::Any() const {
  return std::ranges::any_of(bits_, [](uint64_t word) { return word != 0; });
}

std::vector<PixelRect> SubtractRect(const PixelRect& from, const PixelRect& hole) {
  const PixelRect cut = Intersection(from, hole);
  if (cut.empty()) return {from};
  std::vector<PixelRect> parts;
  auto keep = [&](PixelRect part) {
    if (!part.empty()) parts.push_back(part);
  };
  // The strips above and below take the full width; the side pieces keep to the rows of the cut,
  // so nothing overlaps. {0, 0, 10, 10} minus {2, 3, 5, 6} gives {0, 0, 10, 3}, {0, 6, 10, 10},
  // {0, 3, 2, 6} and {5, 3, 10, 6}.
  keep({from.left, from.top, from.right, cut.top});
  keep({from.left, cut.bottom, from.right, from.bottom});
  keep({from.left, cut.top, cut.left, cut.bottom});
  keep({cut.right, cut.top, from.right, cut.bottom});
  return parts;
}

Painter::Painter(const Surface& surface) : surface_(surface) { ResetClip(); }

void Painter::ResetClip() {
  clip_.clear();
  if (surface_.width > 0 && surface_.height > 0) clip_.push_back({0, 0, surface_.width, surface_.height});
}

void Painter::SetClip(std::vector<PixelRect> rects) {
  const PixelRect whole{0, 0, surface_.width, surface_.height};
  clip_.clear();
  // Overlaps are cut away, so that no pixel is painted twice and the list never outgrows the surface.
  std::vector<PixelRect> pieces, rest;
  for (const PixelRect& rect : rects) {
    pieces.assign(1, Intersection(rect, whole));
    for (const PixelRect& kept : clip_) {
      rest.clear();
      for (const PixelRect& piece : pieces) {
        if (piece.empty()) continue;
        for (const PixelRect& part : SubtractRect(piece, kept)) rest.push_back(part);
      }
      pieces.swap(rest);
      if (pieces.empty()) break;
    }
    for (const PixelRect& piece : pieces) {
      if (!piece.empty()) clip_.push_back(piece);
    }
  }
}

PixelRect Painter::ClipBox() const {
  if (clip_.empty()) return {};
  PixelRect box = clip_.front();
  for (const PixelRect& rect : clip_) {
    box = {std::min(box.left, rect.left), std::min(box.top, rect.top), std::max(box.right, rect.right),
           std::max(box.bottom, rect.bottom)};
  }
  return box;
}

void Painter::StartRecording() {
  // A new bitmap replaces a running one, so earlier marks are dropped.
  recorded_ = std::make_shared<PaintedPixels>(surface_.width, surface_.height);
}

void Painter::StopRecording() { recorded_.reset(); }

void Painter::FillSpan(int64_t y, int64_t x0, int64_t x1, const Paint& paint) {
  if (paint.kind == Paint::Kind::kNone || x1 <= x0) return;
  for (const PixelRect& clip : clip_) {
    if (y < clip.top || y >= clip.bottom) continue;
    // Compared before narrowing: a span far beyond the surface must not wrap into it.
    const int64_t start = std::max<int64_t>(x0, clip.left), stop = std::min<int64_t>(x1, clip.right);
    if (start >= stop) continue;
    const auto from = static_cast<int32_t>(start), to = static_cast<int32_t>(stop);
    const int32_t row = static_cast<int32_t>(y);
    uint32_t* pixels = surface_.Row(row);
    if (paint.kind == Paint::Kind::kSolid) {
      std::fill(pixels + from, pixels + to, paint.pixel);
      if (recorded_) recorded_->Mark(row, from, to);
      continue;
    }
    // The unsigned cast keeps the pattern repeating above and left of its origin: a difference of
    // -1 becomes 4294967295, and modulo 8 that is row 7.
    const uint8_t bits = paint.rows[static_cast<uint32_t>(row - paint.originY) % 8];
    for (int32_t x = from; x < to; ++x) {
      const bool set = bits >> (7 - static_cast<uint32_t>(x - paint.originX) % 8) & 1;
      if (!set && paint.transparentBackground) continue;
      pixels[x] = set ? paint.pixel : paint.background;
      if (recorded_) recorded_->Mark(row, x, x + 1);
    }
  }
}

}  // namespace qz
