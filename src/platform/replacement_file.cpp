#include "platform/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace qz {
namespace {

constexpr int kMaxLinks = 40;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links until `path` names something else, or nothing.
int ResolveLinks(std::string& path) {
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return 0;
    std::string link(PATH_MAX, '\0');
    const ssize_t length = readlink(path.c_str(), link.data(), link.size());
    if (length < 0) return errno;
    link.resize(static_cast<size_t>(length));
    path = link.starts_with('/') ? link : FolderOf(path) + "/" + link;
  }
  return ELOOP;
}

int ErrorOrIo() { return errno != 0 ? errno : EIO; }

// Read without setting it, which would change it for every thread for a moment.
mode_t ProcessUmask() {
  FILE* status = std::fopen("/proc/self/status", "re");
  unsigned mask = 022;
  if (status) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    }
    std::fclose(status);
  }
  return static_cast<mode_t>(mask);
}

}  // namespace

ReplacementFile::~ReplacementFile() { Abandon(); }

void ReplacementFile::Abandon() noexcept {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
    unlink(temporary_.c_str());
  }
  inPlace_ = false;
  pending_.clear();
}

int ReplacementFile::Open(const char* path) {
  Abandon();
  target_ = path;
  if (const int error = ResolveLinks(target_)) return error;

  mode_t mode = 0666;
  bool existing = false;
  struct stat status;
  if (stat(target_.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) {
      inPlace_ = true;
      return 0;
    }
    if (access(target_.c_str(), W_OK) != 0) return errno;
    mode = status.st_mode & 07777;
    existing = true;
  } else if (errno != ENOENT) {
    return errno;
  }

  const size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  temporary_ = folder + "." + name + ".XXXXXX";
  const int descriptor = mkostemp(temporary_.data(), O_CLOEXEC);
  if (descriptor < 0) {
    const int error = errno;
    if (error == EACCES || error == EPERM || error == EROFS) {
      inPlace_ = true;
      return 0;
    }
    return error;
  }
  // A new file takes the mode that the process gives new files; a replacement keeps the old file's.
  if (!existing) mode &= ~ProcessUmask();
  if (fchmod(descriptor, mode) != 0 || !(file_ = fdopen(descriptor, "wb"))) {
    const int error = errno;
    close(descriptor);
    unlink(temporary_.c_str());
    return error;
  }
  return 0;
}

int ReplacementFile::Write(const void* data, size_t size) {
  if (size == 0) return 0;
  if (inPlace_) {
    try {
      const auto* bytes = static_cast<const uint8_t*>(data);
      pending_.insert(pending_.end(), bytes, bytes + size);
    } catch (...) {
      return ENOMEM;
    }
    return 0;
  }
  if (!file_) return EBADF;
  errno = 0;
  return std::fwrite(data, 1, size, file_) == size ? 0 : ErrorOrIo();
}

int ReplacementFile::Commit() {
  if (inPlace_) {
    FILE* file = std::fopen(target_.c_str(), "wbe");
    if (!file) return errno;
    errno = 0;
    int error = 0;
    if (!pending_.empty() && std::fwrite(pending_.data(), 1, pending_.size(), file) != pending_.size())
      error = ErrorOrIo();
    if (std::fflush(file) != 0 && error == 0) error = ErrorOrIo();
    if (std::fclose(file) != 0 && error == 0) error = ErrorOrIo();
    inPlace_ = false;
    pending_.clear();
    return error;
  }
  if (!file_) return EBADF;
  errno = 0;
  int error = std::fflush(file_) != 0 ? ErrorOrIo() : 0;
  if (std::fclose(file_) != 0 && error == 0) error = ErrorOrIo();
  file_ = nullptr;
  if (error == 0 && rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) unlink(temporary_.c_str());
  return error;
}

}  // namespace qz
