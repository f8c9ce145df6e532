// JP2 files. Reading decodes the whole image into a buffer when the read begins and hands out its rows;
// writing collects every row and encodes when the last one arrives. The pixels never pass through a
// stream of the framework, so this format reads only from files.
#pragma once

#include "fileio/file_io.h"
#include "jpeg2000/encode_params.h"
#include "jpeg2000/output_format.h"

namespace qz {

class JPEG2000FileIO : public FileIO {
 public:
  JPEG2000FileIO();

 protected:
  bool ReadHeader(bool readPixels, Palette* palette, const uint32_t* readOptions) override;
  // Takes the options and makes room for the rows; the file is written by the last row.
  void WriteHeader(WriteOptions options, std::span<const PaletteEntry> palette) override;
  void BeginRead() override;
  void EndRead() noexcept override;
  void Close() noexcept override;
  void ReadRow(uint8_t* row) override;
  void WriteRow(const uint8_t* row) override;
  Calibration GetCalibration() const override;
  void SetCalibration(const Calibration& calibration) override;
  // With the record that `WriteImage` builds from a caller's words 1 to 3, options 4 to 6 are their
  // defaults: that record holds no such words.
  void GetWriteOption(WriteOptions options, uint32_t id, uint32_t& value) const override;

 private:
  void ReleaseBuffer() noexcept;
  void Encode();

  int32_t rowsRemaining_ = 0;
  uint64_t unpaddedRowBytes_ = 0;
  uint64_t rowStride_ = 0;
  Block<uint8_t> buffer_;
  uint8_t* cursor_ = nullptr;
  jp2::JP2EncodeParams params_;
  jp2::JP2ImageDesc writeImage_;
  uint32_t readFormat_ = jp2::JP2FormatGrey8;

  // After reading: unit 5 (metre) and the steps; after `SetCalibration`: pixels per metre.
  uint32_t calibrationUnit_ = 0;
  float xValue_ = 0;
  float yValue_ = 0;
};

}  // namespace qz
