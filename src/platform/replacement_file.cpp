#include "platform/replacement_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace qz {
namespace {

constexpr int kMaxLinks = 40;
// The same length whatever the target's name, so that a name of the longest length allowed has a new file.
constexpr char kNewFileName[] = ".qzocore-XXXXXX";
constexpr size_t kCopyBlock = size_t{1} << 20;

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

// A refusal on grounds of rights, not of room.
bool IsDenial(int error) { return error == EACCES || error == EPERM || error == EROFS; }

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

int WriteAll(int descriptor, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(descriptor, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

// The whole new content of an in-place write: bytes in memory, or the file that holds them.
struct Content {
  const uint8_t* bytes;
  int descriptor;  // -1 for bytes in memory
  uint64_t size;
};

int CopyContent(const Content& content, int to) {
  if (content.descriptor < 0) return WriteAll(to, content.bytes, content.size);
  std::vector<uint8_t> block;
  try {
    block.resize(static_cast<size_t>(std::min<uint64_t>(content.size, kCopyBlock)));
  } catch (...) {
    return ENOMEM;
  }
  for (uint64_t offset = 0; offset < content.size;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(content.size - offset, block.size()));
    const ssize_t got = pread(content.descriptor, block.data(), want, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return EIO;
    if (const int error = WriteAll(to, block.data(), static_cast<size_t>(got))) return error;
    offset += static_cast<uint64_t>(got);
  }
  return 0;
}

bool WithinFileSizeLimit(uint64_t size) {
  rlimit limit;
  return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || size <= limit.rlim_cur;
}

// Opens the target as a plain write would, but does not cut it: a regular file keeps its old bytes until the
// new ones go over them, and a size that the file-size limit would cut is refused before anything is
// written. A longer old file is cut to the new size at the end.
int OverwriteInPlace(const std::string& target, const Content& content) {
  const int descriptor = open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (descriptor < 0) return errno;
  struct stat status;
  int error = fstat(descriptor, &status) != 0 ? errno : 0;
  const bool regular = error == 0 && S_ISREG(status.st_mode);
  if (error == 0 && regular && !WithinFileSizeLimit(content.size)) error = EFBIG;
  if (error == 0) error = CopyContent(content, descriptor);
  if (error == 0 && regular && static_cast<uint64_t>(status.st_size) > content.size &&
      ftruncate(descriptor, static_cast<off_t>(content.size)) != 0)
    error = errno;
  if (close(descriptor) != 0 && error == 0) error = errno;
  return error;
}

// Removes the new file. One given to another owner in a sticky folder is taken back first, which the
// right to give it allows, as only its owner may remove it there.
void RemoveFile(const std::string& path) {
  if (unlink(path.c_str()) == 0 || errno != EPERM) return;
  if (chown(path.c_str(), geteuid(), getegid()) == 0) unlink(path.c_str());
}

}  // namespace

ReplacementFile::~ReplacementFile() { Abandon(); }

void ReplacementFile::RemoveNewFile() noexcept {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  RemoveFile(temporary_);
}

void ReplacementFile::Abandon() noexcept {
  RemoveNewFile();
  inPlace_ = false;
  pending_.clear();
}

int ReplacementFile::Open(const char* path) {
  Abandon();
  target_ = path;
  if (const int error = ResolveLinks(target_)) return error;

  struct stat status;
  if (stat(target_.c_str(), &status) != 0) return errno == ENOENT ? OpenNewFile(nullptr) : errno;
  if (!S_ISREG(status.st_mode)) {
    inPlace_ = true;
    return 0;
  }
  // By the effective user, as the open of a plain write is checked: a set-user program may write there.
  if (faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  // The file's other names must see the new content as well.
  if (status.st_nlink > 1) {
    inPlace_ = true;
    return 0;
  }
  const Keep keep{static_cast<mode_t>(status.st_mode & 07777), status.st_uid, status.st_gid};
  return OpenNewFile(&keep);
}

int ReplacementFile::OpenNewFile(const Keep* keep) {
  const size_t slash = target_.rfind('/');
  temporary_ = (slash == std::string::npos ? std::string() : target_.substr(0, slash + 1)) + kNewFileName;
  const int descriptor = mkostemp(temporary_.data(), O_CLOEXEC);
  if (descriptor < 0) {
    const int error = errno;
    if (!IsDenial(error)) return error;
    inPlace_ = true;
    return 0;
  }
  const auto fail = [&](int error) {
    close(descriptor);
    RemoveFile(temporary_);
    return error;
  };
  // A new file takes the mode that the process gives new files; a replacement keeps the old file's mode,
  // owner and group. The mode is set first, while the file is still the process's own; a change of owner
  // clears the set-id bits, which are then set again.
  const mode_t mode = keep ? keep->mode : 0666 & ~ProcessUmask();
  if (fchmod(descriptor, mode) != 0) return fail(errno);
  if (keep) {
    struct stat made;
    if (fstat(descriptor, &made) != 0) return fail(errno);
    const bool giveAway = made.st_uid != keep->owner || made.st_gid != keep->group;
    if (giveAway && (fchown(descriptor, keep->owner, keep->group) != 0 ||
                     ((mode & (S_ISUID | S_ISGID)) != 0 && fchmod(descriptor, mode) != 0))) {
      // What the process may not give: the old file keeps its own.
      const int error = fail(errno);
      if (!IsDenial(error)) return error;
      inPlace_ = true;
      return 0;
    }
  }
  if (!(file_ = fdopen(descriptor, "wb"))) return fail(errno);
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
    const int error = OverwriteInPlace(target_, {pending_.data(), -1, pending_.size()});
    inPlace_ = false;
    pending_.clear();
    return error;
  }
  if (!file_) return EBADF;
  errno = 0;
  int error = std::fflush(file_) != 0 ? ErrorOrIo() : 0;
  if (std::fclose(file_) != 0 && error == 0) error = ErrorOrIo();
  file_ = nullptr;
  if (error == 0 && rename(temporary_.c_str(), target_.c_str()) == 0) return 0;
  // Not to be renamed over the target (in a sticky folder, say): the new file's bytes go into it instead.
  if (error == 0) {
    const int descriptor = open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (descriptor < 0 || fstat(descriptor, &status) != 0) {
      error = errno;
    } else {
      error = OverwriteInPlace(target_, {nullptr, descriptor, static_cast<uint64_t>(status.st_size)});
    }
    if (descriptor >= 0) close(descriptor);
  }
  RemoveFile(temporary_);
  return error;
}

}  // namespace qz
