// The bitmap item: 32-bit pixels, with transparency in their fourth byte, placed at a position or, once it
// has been rotated or mirrored, on a parallelogram.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "core/byte_reader.h"
#include "qzocore/arrays.h"
#include "roi/overlay/overlay_item.h"

namespace qz {

// The upper left, upper right and lower left corner: x, y of each.
using Parallelogram = std::array<double, 6>;

class OverlayBitmapItem final : public OverlayItem {
 public:
  // Empty, for loading.
  OverlayBitmapItem() = default;
  // `pixels` holds rows x columns colour words, row by row, blue in the low byte; a fourth byte of 0 is
  // opaque, any other transparent. They are copied. Fewer pixels than rows x columns is
  // QZ_ERROR_INVALID_PARAMETER.
  OverlayBitmapItem(double x, double y, std::span<const uint32_t> pixels, uint32_t rows, uint32_t columns,
                    const Parallelogram* parallelogram = nullptr);
  // The same from a 2-D array of u32. Its words are read little-endian, which on this platform is as they
  // are, whatever `littleEndian` says.
  OverlayBitmapItem(double x, double y, const Array2D_struct& pixels, bool littleEndian,
                    const Parallelogram* parallelogram = nullptr);

  // Copies the opaque pixels onto the rectangle at the position, or onto the parallelogram.
  void DrawToDC(DeviceContext& context, const OverlayView& view) const override;
  // Into an RGB32 target only, else QZ_ERROR_INVALID_IMAGE_TYPE. Transparent pixels leave the image as it
  // is.
  void DrawToImage() const override;
  std::unique_ptr<OverlayItem> Clone() const override;
  void Serialize(Oculon::PropertyExchange& exchange) override;
  OverlayItemKind GetKind() const override { return OverlayItemKind::kBitmap; }
  // Resamples the pixels to the nearest, and scales the position and the parallelogram. A size that
  // rounds to 0 leaves an empty bitmap. A failure changes nothing.
  void Scale(double sx, double sy) override;
  void Translate(QzPoint shift) override;
  // Both give the bitmap a parallelogram, made from its rectangle when it has none.
  void Rotate(float angle, int32_t width, int32_t height) override;
  void Mirror(uint32_t code, int32_t width, int32_t height) override;

  double x() const { return x_; }
  double y() const { return y_; }
  uint32_t rows() const { return rows_; }
  uint32_t columns() const { return columns_; }
  std::span<const uint32_t> pixels() const { return pixels_; }
  const std::optional<Parallelogram>& parallelogram() const { return parallelogram_; }
  bool hasTransparency() const { return hasTransparency_; }

 private:
  // After the pixels change: the transparency flag and the mask.
  void PixelsChanged();
  Parallelogram CurrentParallelogram() const;

  double x_ = 0, y_ = 0;
  uint32_t rows_ = 0, columns_ = 0;
  std::vector<uint32_t> pixels_;
  std::optional<Parallelogram> parallelogram_;
  // One bit for each pixel, 1 where it is opaque, most significant first; rows of whole 16-bit words.
  std::vector<uint8_t> maskBits_;
  bool hasTransparency_ = false;
};

// A bitmap item of the ungrouped legacy form: i32 x and y, u32 rows and columns, rows x columns u32
// colour words. Short data is QZ_ERROR_DATA_CORRUPTED.
std::unique_ptr<OverlayBitmapItem> LoadLegacyBitmapItem(ByteReader& reader);

}  // namespace qz
