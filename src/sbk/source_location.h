// Where a call was written. clang 14 has no std::source_location over the standard library of g++ 12, so the
// fuzz build takes the same two facts from the compiler's built-ins.
#pragma once

#include <cstdint>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace qz::sbk {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          uint32_t line = __builtin_LINE()) {
    return SourceLocation(file, line);
  }
  constexpr uint32_t line() const { return line_; }
  constexpr const char* file_name() const { return file_; }

 private:
  constexpr SourceLocation(const char* file, uint32_t line) : file_(file), line_(line) {}
  const char* file_;
  uint32_t line_;
};
#endif

}  // namespace qz::sbk
