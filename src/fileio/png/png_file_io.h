// PNG files, with the private chunks and the two texts that let a later read restore the image's type,
// calibration, signed offset and significant bits.
#pragma once

#include <png.h>

#include "fileio/file_io.h"
#include "fileio/image_context.h"
#include "fileio/png/png_chunks.h"

namespace qz {

class PNGFileIO : public FileIO {
 public:
  PNGFileIO();
  ~PNGFileIO() override;

 protected:
  // Fills what a write puts beside the pixels.
  virtual void SetWriteInfo(WriteOptions options);
  // Takes the values of the chunks before the image data.
  virtual void GetReadInfo();
  // Whether a read of pixels takes the payload of a blob out of the chunk values, to return it.
  virtual bool ReturnsBlob(PngBlobKind) const { return false; }
  void SetSixteenBitLayout(uint32_t format, uint32_t significantBits);

  bool ReadHeader(bool readPixels, Palette* palette, const uint32_t* readOptions) override;
  void WriteHeader(WriteOptions options, std::span<const PaletteEntry> palette) override;
  void BeginRead() override;
  void EndRead() noexcept override;
  void Close() noexcept override;
  void ReadRow(uint8_t* row) override;
  void WriteRow(const uint8_t* row) override;
  Calibration GetCalibration() const override;
  void SetCalibration(const Calibration& calibration) override;
  void GetWriteOption(WriteOptions options, uint32_t id, uint32_t& value) const override;
  void GetSignificantBits(uint32_t& bits) const override;
  uint32_t RowDataFormat() const override;

  PngPrivateChunks chunks_;     // read from the file, or to be written
  Vector<PngText> writeTexts_;  // written after the library's own two

 private:
  friend struct PngCallbacks;

  void ReleaseCodec() noexcept;
  void DecideSixteenBitOrder();
  void FinishSixteenBitRow(uint16_t* samples, size_t count, int channels);
  void ReadPngRow(uint8_t* row);
  bool VersionAtLeast(const char* version) const;
  [[noreturn]] void Fail();

  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  bool writing_ = false;
  bool allocationFailed_ = false;
  ImageContext context_;

  // Reading
  int colourType_ = 0;
  int bitDepth_ = 0;
  int channels_ = 1;
  bool interlaced_ = false;
  bool skipAlpha_ = false;  // the file's alpha is dropped
  bool swapBytes_ = false;
  bool scaleBySbit_ = false;
  png_color_8 sbit_{};
  bool hasSbit_ = false;
  size_t pngRowBytes_ = 0;
  Block<uint8_t> wholeImage_;  // only where the rows are needed before the first is handed out
  Block<uint8_t> pngRow_;
  uint32_t currentRow_ = 0;
  ByteString version_;
  bool hasVersion_ = false;
  int32_t storedImageType_ = -1;
  bool unsignedSixteen_ = false;

  // Both
  int16_t offset_ = 0;
  uint32_t significantBits_ = 0;
  Calibration calibration_{0, 0.0f, 0.0f};

  // Writing
  Palette writePalette_;
  Block<uint16_t> sixteenRow_;
};

}  // namespace qz
