// The one place where a device context writes pixels: clipped spans and single pixels.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/surface.h"

namespace qz {

// What a brush paints, resolved to surface pixels.
struct Paint {
  enum class Kind { kNone, kSolid, kPattern };
  Kind kind = Kind::kNone;
  uint32_t pixel = 0;                  // solid; the 1 bits of a pattern
  uint32_t background = 0;             // the 0 bits of a pattern
  bool transparentBackground = false;  // 0 bits leave the destination
  std::array<uint8_t, 8> rows{};       // top row first, the leftmost pixel in the high bit
  int32_t originX = 0;
  int32_t originY = 0;

  static Paint Solid(uint32_t pixel) { return {Kind::kSolid, pixel}; }
};

// Which pixels of the surface have been painted since recording began.
class PaintedPixels {
 public:
  PaintedPixels(int32_t width, int32_t height);
  void Mark(int32_t y, int32_t x0, int32_t x1);
  bool Contains(int32_t x, int32_t y) const;
  bool Any() const;

 private:
  int32_t width_;
  std::vector<uint64_t> bits_;
};

// The parts of `from` outside `hole`, as at most four disjoint rectangles.
std::vector<PixelRect> SubtractRect(const PixelRect& from, const PixelRect& hole);

class Painter {
 public:
  explicit Painter(const Surface& surface);

  const Surface& surface() const { return surface_; }

  // The clip is a list of disjoint rectangles inside the surface.
  const std::vector<PixelRect>& clip() const { return clip_; }
  void SetClip(std::vector<PixelRect> rects);
  void ResetClip();
  PixelRect ClipBox() const;

  void StartRecording();
  void StopRecording();
  const PaintedPixels* recorded() const { return recorded_.get(); }

  // Paints the pixels x0 <= x < x1 of row y that lie inside the clip.
  void FillSpan(int64_t y, int64_t x0, int64_t x1, const Paint& paint);
  void SetPixel(int64_t x, int64_t y, uint32_t pixel) { FillSpan(y, x, x + 1, Paint::Solid(pixel)); }

  // The same for a pixel that lies inside the clip box, which is the whole clip when it is one rectangle.
  void SetPixelInClipBox(int32_t x, int32_t y, uint32_t pixel) {
    if (clip_.size() != 1) return SetPixel(x, y, pixel);
    surface_.Row(y)[x] = pixel;
    if (recorded_) recorded_->Mark(y, x, x + 1);
  }

  // Calls `paint(row, x0, x1)` for each part of row y from x0 up to x1 that lies inside the clip; every
  // pixel of those parts counts as painted.
  template <class PaintRow>
  void ForEachSpan(int32_t y, int32_t x0, int32_t x1, PaintRow&& paint) {
    for (const PixelRect& clip : clip_) {
      if (y < clip.top || y >= clip.bottom) continue;
      const int32_t a = x0 > clip.left ? x0 : clip.left, b = x1 < clip.right ? x1 : clip.right;
      if (a >= b) continue;
      paint(surface_.Row(y), a, b);
      if (recorded_) recorded_->Mark(y, a, b);
    }
  }

  // Calls `pixelAt(x, y, destination)` for every clipped pixel of `rect`; it returns whether it painted.
  template <class PixelAt>
  void ForEachPixel(const PixelRect& rect, PixelAt&& pixelAt) {
    for (const PixelRect& clip : clip_) {
      const PixelRect part = Intersection(rect, clip);
      if (part.empty()) continue;
      for (int32_t y = part.top; y < part.bottom; ++y) {
        uint32_t* row = surface_.Row(y);
        for (int32_t x = part.left; x < part.right; ++x) {
          if (pixelAt(x, y, row[x]) && recorded_) recorded_->Mark(y, x, x + 1);
        }
      }
    }
  }

 private:
  Surface surface_;
  std::vector<PixelRect> clip_;
  std::shared_ptr<PaintedPixels> recorded_;
};

}  // namespace qz
