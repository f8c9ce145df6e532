// Temporary files, and the independent programs that tests hold our files against.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qz::test {

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view contents);

// A fresh folder, which goes with all that is in it.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ / name; }

  // The names in the folder, sorted.
  std::vector<std::string> names() const;

 private:
  std::filesystem::path path_;
};

// A file that is alone in its folder.
class TempFile {
 public:
  explicit TempFile(std::string_view contents = {}, std::string_view name = "file");

  const char* path() const { return path_.c_str(); }
  const TempDir& folder() const { return folder_; }
  std::string contents() const { return ReadFile(path_); }

 private:
  TempDir folder_;
  std::string path_;
};

struct CommandResult {
  int exitCode;
  std::string output;  // standard output
};

// Runs a shell command. A program that is missing shows as the exit code 127.
CommandResult RunCommand(const std::string& command);

// The bytes that this process has read from files so far, as the kernel counts them.
uint64_t BytesRead();

}  // namespace qz::test
