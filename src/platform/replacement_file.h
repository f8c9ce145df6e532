// Writing a file so that a failure never harms the file that was there.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qz {

// A new file beside the target, renamed over it by `Commit`, so that the target changes in one step. The
// replacement keeps what a plain write keeps: the old file's mode, owner and group.
//
// Where that cannot be had, the target is overwritten in place by `Commit` once all of the new content
// exists, and is never deleted: when it is not a regular file, has other hard links, or has an owner or
// group that the process may not give a new file; when its folder allows no new file; and when the new
// file cannot be renamed over it (a sticky folder). A content that a file-size limit would cut is
// refused before the target is touched.
//
// Abandoned (destroyed without a commit), it leaves the folder as it was.
//
// Every operation returns 0 or the C library's error number of the call that failed.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  // A symbolic link is followed to its target. An existing target that may not be written is EACCES.
  int Open(const char* path);
  int Write(const void* data, size_t size);
  int Commit();

  bool isOpen() const { return file_ != nullptr || inPlace_; }

  // Removes the new file, if there is one. The target is not touched.
  void Abandon() noexcept;

 private:
  // What a replacement of an existing file must carry over.
  struct Keep {
    mode_t mode;
    uid_t owner;
    gid_t group;
  };

  int OpenNewFile(const Keep* keep);
  void RemoveNewFile() noexcept;

  std::string target_;
  std::string temporary_;
  FILE* file_ = nullptr;
  bool inPlace_ = false;
  std::vector<uint8_t> pending_;
};

}  // namespace qz
