/*
 * Moves a whole file between disk and one memory block. Reading fills the block while opening;
 * writing hands out a block for the caller to fill and stores it only in `Close`. Both open
 * methods begin with `Release`, which drops whatever an earlier use left behind.
 */
#include "jpeg2000/map_file.h"

#include <cerrno>

#include "jpeg2000/exceptions.h"
#include "qzocore/status.h"

namespace qz::jp2 {
namespace {

constexpr uint64_t kLargestFile = 0xFFFFFFFF;

// A block from the library allocator, or null when there is no memory for it.
Block<uint8_t> TryAllocate(uint64_t size) {
  try {
    // Zero becomes one byte, so an empty file still has a block and the callers' null checks see
    // only a failed allocation.
    return AllocateBlock<uint8_t>(size == 0 ? 1 : size);
  } catch (KPLIBError_enum) {
    return nullptr;
  }
}

}  // namespace

MapFile::~MapFile() { Release(); }

void MapFile::Release() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  output_.Abandon();
  buffer_.reset();
  size_ = 0;
  mode_ = Mode::kClosed;
}

void MapFile::OpenRead(const char* path) {
  Release();
  // Cleared so that the short-read branch below does not report a stale error number.
  errno = 0;
  stream_ = std::fopen(path, "rb");
  if (stream_ == nullptr) throw FileException(0);
  if (fseeko(stream_, 0, SEEK_END) != 0) throw FileException(0);
  const off_t end = ftello(stream_);
  if (end < 0) throw FileException(0);
  if (static_cast<uint64_t>(end) > kLargestFile) throw FileException(0, EFBIG);
  if (fseeko(stream_, 0, SEEK_SET) != 0) throw FileException(0);
  mode_ = Mode::kReading;
  size_ = static_cast<uint64_t>(end);
  buffer_ = TryAllocate(size_);
  if (buffer_ == nullptr) throw FileException(0, ENOMEM);
  if (std::fread(buffer_.get(), 1, size_, stream_) != size_) {
    // A short read need not set errno, for example when the file shrank after it was measured. The
    // number is taken before `Release`, whose `fclose` may change it.
    const int error = errno == 0 ? EIO : errno;
    Release();
    throw FileException(0, error);
  }
}

void MapFile::OpenWrite(const char* path, uint64_t size) {
  Release();
  if (size > kLargestFile) throw FileException(1, EFBIG);
  if (const int error = output_.Open(path)) throw FileException(1, error);
  mode_ = Mode::kWriting;
  size_ = size;
  buffer_ = TryAllocate(size);
  if (buffer_ == nullptr) throw FileException(1, ENOMEM);
}

void MapFile::Close() {
  if (mode_ == Mode::kWriting) {
    int error = output_.Write(buffer_.get(), static_cast<size_t>(size_));
    // Reached only after a complete write, so a failed one never replaces the old file.
    if (error == 0) error = output_.Commit();
    Release();
    if (error != 0) throw FileException(1, error);
    return;
  }
  Release();
}

}  // namespace qz::jp2
