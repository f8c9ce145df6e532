// One object of each file format, built for one call of an entry point.
#pragma once

#include <array>
#include <memory>
#include <span>

#include "fileio/file_io.h"

namespace qz {

class FileIOFormatSet {
 public:
  FileIOFormatSet();

  // In the order in which they are asked to claim data.
  std::span<FileIO* const> ProbeOrder() const { return {probeOrder_.data(), count_}; }

  // The member of `index`, or null.
  FileIO* ByIndex(uint32_t index) const;

 private:
  std::array<std::unique_ptr<FileIO>, 6> formats_;
  std::array<FileIO*, 6> probeOrder_{};
  size_t count_ = 0;
};

// Made where a format is built, one for each format, listed in the set's source.
std::unique_ptr<FileIO> MakeBmpFileIO();
std::unique_ptr<FileIO> MakeZideFileIO();
std::unique_ptr<FileIO> MakeTiffFileIO();
std::unique_ptr<FileIO> MakeJpegFileIO();
std::unique_ptr<FileIO> MakePngFileIO();
std::unique_ptr<FileIO> MakeJpeg2000FileIO();

// Reads a headerless raw file as the request's descriptor says.
using RawReader = bool (*)(const char* path, FILE* file, Image& image, const ReadRequest& request);
RawReader GetRawReader();

}  // namespace qz
