// Windows bitmaps: in files, and as device-independent bitmaps in memory.
#pragma once

#include <cstdint>
#include <span>

#include "core/byte_reader.h"
#include "core/memory.h"
#include "fileio/bmp/rle8_encoder.h"
#include "fileio/file_io.h"

namespace qz {

// The fields of a bitmap's info header, whichever of its three sizes it has.
struct BmpInfo {
  uint32_t headerSize = 0;  // 12, 40 or 108
  int64_t width = 0;
  int64_t height = 0;
  uint16_t planes = 1;
  uint16_t bits = 0;
  uint32_t compression = 0;
  uint32_t imageSize = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t coloursUsed = 0;
  uint32_t importantColours = 0;
  uint32_t masks[3] = {};  // red, green, blue
};

// Where a memory bitmap lies, and where its writer puts one.
struct DibTarget {
  uint8_t* block = nullptr;    // the 40-byte header; none for the writer to make one
  uint8_t** pixels = nullptr;  // where the pixel data's address is taken or stored
  bool globalBlock = false;    // a block made here comes from `malloc`, else `AllocateMemory`
};

class BMPFileIO final : public FileIO {
 public:
  BMPFileIO();

  // Reads the bitmap whose header is at `header` and whose pixels are at `pixels`.
  void ReadDib(const uint8_t* header, const uint8_t* pixels, Image& image, Array1D_struct* palette,
               bool keepExtraInfo);

  // Writes `image` as a bitmap in memory; returns the block that holds it.
  uint8_t* WriteDib(const Image& image, std::span<const PaletteEntry> palette, const DibTarget& target);

 protected:
  bool ReadHeader(bool readPixels, Palette* palette, const uint32_t* readOptions) override;
  void WriteHeader(WriteOptions options, std::span<const PaletteEntry> palette) override;
  void BeginRead() override;
  void Close() noexcept override;
  void EndWrite() override;
  void ReadRow(uint8_t* row) override;
  void WriteRow(const uint8_t* row) override;
  int MapRowIndex(int row) const override { return bottomUp_ ? height_ - 1 - row : row; }
  uint32_t RowDataFormat() const override { return expandRows_ ? FileDataRGB32 : dataFormat_; }
  uint8_t* GetWriteRowPointer(const Image& image, int row) override;
  uint8_t* GetReadRowPointer(Image& image, int row) override;
  Calibration GetCalibration() const override;
  void SetCalibration(const Calibration& calibration) override;
  void GetWriteOption(WriteOptions options, uint32_t id, uint32_t& value) const override;

 private:
  void TakeBytes(void* data, size_t size, KPLIBError_enum whenShort = QZ_ERROR_UNABLE_TO_READ_DATA);
  uint8_t TakeByte();
  void ReadInfo(ByteReader& reader);
  void ReadColourTable(bool readPixels, Palette* palette, uint64_t bytesLeft);
  void ReadRleRow(uint8_t* row);
  void ReadBitFieldsRow(uint8_t* row);
  void SkipPadding();

  BmpInfo info_;
  uint32_t compression_ = 0;
  bool bottomUp_ = true;
  uint32_t strideBytes_ = 0;  // a stored row, with its padding to 4 bytes
  uint32_t packedBytes_ = 0;  // the pixels of a stored row
  bool expandRows_ = false;   // 24-bit rows are read straight into RGB32 rows
  uint32_t chunkRows_ = 0;    // stored rows that the swap row holds
  uint32_t chunkNext_ = 0;    // the next of them to hand out
  uint32_t rowsLeft_ = 0;     // stored rows not yet read

  // The decoder's state, kept from row to row.
  enum class RleState { kCode, kEndOfLine, kEndOfBitmap };
  RleState rleState_ = RleState::kCode;
  uint32_t rleSkipRows_ = 0;  // rows that a delta passes over, delivered as zeros
  uint32_t rleColumn_ = 0;    // where the row after a delta goes on

  int32_t xPelsPerMeter_ = 0;
  int32_t yPelsPerMeter_ = 0;
  uint8_t shifts_[3] = {};
  int32_t rowsWritten_ = 0;
  uint32_t pixelOffset_ = 0;
  Vector<uint8_t> swapRow_;
  std::optional<Rle8RowEncoder> encoder_;

  // Memory bitmaps.
  bool dibMode_ = false;
  const uint8_t* dibHeader_ = nullptr;
  uint8_t* dibCursor_ = nullptr;
  const uint8_t* dibReadCursor_ = nullptr;
  DibTarget dibTarget_;
  uint8_t* dibMade_ = nullptr;
};

}  // namespace qz
