// PNG files that keep what only this library reads back: a descriptor (template) block, and the image's
// extra information and custom data.
#pragma once

#include "fileio/png/png_file_io.h"

namespace qz {

// Keeps a descriptor block in the pmTI chunk. Only U8 images take one from a file.
class TemplateFileIO : public PNGFileIO {
 public:
  TemplateFileIO() = default;
  // For writing: the caller's block, which stays the caller's.
  TemplateFileIO(const uint8_t* descriptor, uint32_t size);

  // Reads, and loads a descriptor block that the file had into the image.
  bool ReadFile(const char* path, FILE* file, Image& image, const ReadRequest& request) override;

  // Reads, and keeps the descriptor block for `TakeTemplate`.
  bool ReadFileKeepingTemplate(const char* path, FILE* file, Image& image, const ReadRequest& request);

  // The block of the last read, for a caller to free with `DisposeMemory`; null when there was none.
  Block<uint8_t> TakeTemplate(uint32_t& size);

 protected:
  void SetWriteInfo(WriteOptions options) override;
  void GetReadInfo() override;
  bool ReturnsBlob(PngBlobKind kind) const override;

 private:
  PngBlob template_;
};

// Keeps the image's extra information in qzEI and qzEi, and its custom data in text chunks.
class ExtraInfoFileIO final : public TemplateFileIO {
 public:
  ExtraInfoFileIO() = default;

  // Takes the extra information and custom data of `image` to write.
  void PrepareWrite(Image& image);

  bool ReadFile(const char* path, FILE* file, Image& image, const ReadRequest& request) override;

 protected:
  void SetWriteInfo(WriteOptions options) override;
  void GetReadInfo() override;
  bool ReturnsBlob(PngBlobKind kind) const override;

 private:
  PngBlob blobs_[2];
  Vector<PngText> texts_;
};

}  // namespace qz
