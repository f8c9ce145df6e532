// Writing a file so that a failure never harms the file that was there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qz {

// A new file beside the target, renamed over it by `Commit`. Where the target is not a regular file, or its
// folder allows no new file, the bytes are kept and written in place by `Commit` instead, which never
// deletes the target. Abandoned (destroyed without a commit), it leaves the folder as it was.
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
  std::string target_;
  std::string temporary_;
  FILE* file_ = nullptr;
  bool inPlace_ = false;
  std::vector<uint8_t> pending_;
};

}  // namespace qz
