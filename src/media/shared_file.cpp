/*
 * Opens movie files as descriptors with an advisory lock, shared for reading and exclusive for
 * writing. Both openers pass their descriptor through Checked, and failures leave as a thrown
 * status. The SharedFile owns the descriptor from the moment it opens, so a throw on the way
 * closes it.
 */
#include "media/shared_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qz::media {

KPLIBError_enum MovieFileError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return QZ_ERROR_FILE_NOT_FOUND;
    case EMFILE:
    case ENFILE:
      return QZ_ERROR_TOO_MANY_FILES_OPEN;
    case EACCES:
    case EPERM:
    // This is flock's answer under LOCK_NB when another open file holds a conflicting lock.
    case EWOULDBLOCK:
      return QZ_ERROR_FILE_ACCESS_DENIED;
    case ENOMEM:
      return QZ_ERROR_OUT_OF_MEMORY;
    case ENOSPC:
      return QZ_ERROR_DISK_FULL;
    default:
      return QZ_ERROR_FILE_IO;
  }
}

SharedFile& SharedFile::operator=(SharedFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

SharedFile::~SharedFile() { Close(); }

void SharedFile::Close() {
  if (fd_ >= 0) close(fd_);
  // The reset makes a second Close, or the destructor after it, do nothing.
  fd_ = -1;
}

namespace {

SharedFile Checked(SharedFile file, int lockMode) {
  struct stat info {};
  if (fstat(file.fd(), &info) != 0) throw MovieFileError(errno);
  if (!S_ISREG(info.st_mode)) throw QZ_ERROR_FILE_ACCESS_DENIED;
  if (flock(file.fd(), lockMode | LOCK_NB) != 0) throw MovieFileError(errno);
  return file;
}

}  // namespace

SharedFile SharedFile::OpenForReading(const char* path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; Checked then turns away
  // whatever is not a regular file.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw MovieFileError(errno);
  return Checked(SharedFile(fd), LOCK_SH);
}

SharedFile SharedFile::CreateForWriting(const char* path) {
  const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) throw MovieFileError(errno);
  SharedFile file = Checked(SharedFile(fd), LOCK_EX);
  if (ftruncate(file.fd(), 0) != 0) throw MovieFileError(errno);
  return file;
}

}  // namespace qz::media
