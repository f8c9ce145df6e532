// Movie files opened with a lock that other opens respect, in this process and in others.
#pragma once

#include "qzocore/status.h"

namespace qz::media {

enum class FileSharing { kExclusive, kOthersMayRead };

// An open descriptor that is closed when the holder goes.
class SharedFile {
 public:
  SharedFile() = default;
  SharedFile(SharedFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  SharedFile& operator=(SharedFile&& other) noexcept;
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;
  ~SharedFile();

  // Opens a regular file for reading. Throws the status that `MovieFileError` gives, or
  // QZ_ERROR_FILE_ACCESS_DENIED when somebody holds it exclusively.
  static SharedFile OpenForReading(const char* path);
  // Creates or truncates a regular file for writing, held exclusively; truncated only once the lock is held.
  static SharedFile CreateForWriting(const char* path);

  int fd() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  void Close();

 private:
  explicit SharedFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The status of a failed open with `error` (an errno).
KPLIBError_enum MovieFileError(int error);

}  // namespace qz::media
