// A whole file in memory: loaded at once for reading, collected and written at once for writing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "core/memory.h"
#include "platform/replacement_file.h"

namespace qz::jp2 {

class MapFile {
 public:
  enum class Mode : uint32_t { kReading = 0, kWriting = 1, kClosed = 2 };

  MapFile() = default;
  MapFile(const MapFile&) = delete;
  MapFile& operator=(const MapFile&) = delete;
  // Closes the stream without writing and without throwing: a file to be written must be closed by `Close`.
  ~MapFile();

  // Loads the whole file. `FileException` 0 if it cannot be opened, sized or read; 4 GiB or more fails with
  // errno EFBIG.
  void OpenRead(const char* path);
  // Opens the file for a buffer of `size` bytes, which the caller fills. The bytes go to a new file that
  // replaces the old one only once all of them are written. `FileException` 1 on failure.
  void OpenWrite(const char* path, uint64_t size);
  // Writes the buffer when open for writing, then closes. A short write or a failing close is
  // `FileException` 1. Closing a closed file does nothing.
  void Close();

  Mode mode() const { return mode_; }
  uint64_t size() const { return size_; }
  uint8_t* data() const { return buffer_.get(); }
  std::span<const uint8_t> bytes() const { return {buffer_.get(), size_}; }

 private:
  void Release();

  Mode mode_ = Mode::kClosed;
  uint64_t size_ = 0;
  FILE* stream_ = nullptr;
  ReplacementFile output_;
  Block<uint8_t> buffer_;
};

}  // namespace qz::jp2
