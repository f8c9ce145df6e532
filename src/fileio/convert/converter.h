// Converters between one row of a file and one row of an image, and the factories that choose them.
//
// A factory returns none when the file row already has the image's layout: rows then move straight
// between file and image. Values are never scaled between depths; 16-bit samples reach 8 bits through the
// file's significant bits.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "core/memory.h"
#include "fileio/palette.h"
#include "qzocore/image.h"

namespace qz {

class FileIOConverterBase : public Allocated {
 public:
  virtual ~FileIOConverterBase() = default;

  // Room for one file row of the row bytes that the converter was made for. It stays valid as long as the
  // converter lives; bytes past the width's pixels are never written by the converter.
  virtual uint8_t* GetRowBuffer() = 0;

  // Reading: the buffer into image row `row`. Writing: image row `row` into the buffer.
  virtual void ConvertRow(uint32_t row) = 0;

  // Once, after the last row.
  virtual void Finish() {}
};

using FileConverter = std::unique_ptr<FileIOConverterBase>;

// For reading rows of `format` into `image`, which already has the file's size. A palette that is not the
// identity ramp colours RGB32 and HSL32 images. Significant bits outside 8 to 16 count as none.
FileConverter CreateFromFileDataConverter(Image& image, std::span<const PaletteEntry> palette,
                                          uint32_t rowBytes, uint32_t format, uint32_t significantBits);

// For writing the rows of `image` as `format`.
FileConverter CreateToFileDataConverter(const Image& image, uint32_t rowBytes, uint32_t format);

// Movie frames of grey bytes, or of RGB32 pixels, into an image of any type. Never none.
FileConverter CreateFromU8FileDataConverterForFrames(Image& image, uint32_t rowBytes);
FileConverter CreateFromRGB32FileDataConverterForFrames(Image& image, uint32_t rowBytes);

}  // namespace qz
