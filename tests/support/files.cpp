/*
 * Gives tests files in folders of their own, the output of shell commands and the process's read
 * count. Files and folders that cannot be opened, written or made throw, while errors in removing
 * a folder are dropped.
 */
#include "support/files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qz::test {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

void WriteFile(const std::filesystem::path& path, std::string_view contents) {
  // The flush brings write errors into the stream's state before the test; without it they would
  // surface only in the destructor, unseen.
  if (!(std::ofstream(path, std::ios::binary) << contents << std::flush)) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

TempDir::TempDir() {
  // `mkdtemp` replaces the X characters in place, so the pattern must be a writable string.
  std::string pattern = std::filesystem::temp_directory_path() / "qzocore-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename());
  std::ranges::sort(names);
  return names;
}

TempFile::TempFile(std::string_view contents, std::string_view name) : path_(folder_ / name) {
  WriteFile(path_, contents);
}

CommandResult RunCommand(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string output;
  char buffer[4096];
  while (const size_t size = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, size);
  // The output is read to its end first, so the command cannot block on a full pipe while `pclose`
  // waits for it.
  const int status = pclose(pipe);
  // A shell that exits with 3 gives 3; one ended by a signal gives -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

uint64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  ADD_FAILURE() << "no /proc/self/io";
  return 0;
}

}  // namespace qz::test
