// The utility library's exceptions: each has a fixed text and a numeric code, and knows where it was thrown.
#pragma once

#include <cerrno>
#include <cstdint>
#include <exception>

#include "sbk/co_task_string.h"

namespace qz::sbk {

// Where an exception was made. It stands in for std::source_location, which libstdc++ cannot give clang 14,
// the compiler of the fuzzers.
struct SourceLocation {
  // As a default argument, the place of the call.
  static constexpr SourceLocation Current(const char* file = __builtin_FILE(),
                                          uint32_t line = __builtin_LINE()) {
    return {file, line};
  }

  const char* file;
  uint32_t line;
};

}  // namespace qz::sbk

namespace qz::sbk::exception {

class Exception : public std::exception {
 public:
  explicit Exception(SourceLocation where = SourceLocation::Current())
      : line_(where.line), file_(where.file) {}

  const char* what() const noexcept override { return "unspecified exception"; }
  virtual uint32_t code() const noexcept { return 0xFFFFFFFF; }

  uint32_t line() const noexcept { return line_; }
  const char* file() const noexcept { return file_; }

 private:
  uint32_t line_;
  const char* file_;
};

// An exception whose text and code are those of its class.
template <uint32_t kCode, const char* kText>
class FixedException : public Exception {
 public:
  // An inherited constructor would take the location of this header as its default.
  explicit FixedException(SourceLocation where = SourceLocation::Current()) : Exception(where) {}
  const char* what() const noexcept override { return kText; }
  uint32_t code() const noexcept override { return kCode; }
};

inline constexpr char kOutOfRangeText[] = "Out of range";
inline constexpr char kInvalidArgumentText[] = "Invalid argument(s)";
inline constexpr char kBufferOverflowText[] = "Buffer overflowed";
inline constexpr char kInvalidLocaleText[] = "Invalid locale";

using OutOfRange = FixedException<0x8ABC7007, kOutOfRangeText>;
using InvalidArgument = FixedException<0x8ABC700F, kInvalidArgumentText>;
using BufferOverflow = FixedException<0x8ABC7017, kBufferOverflowText>;
using InvalidLocale = FixedException<0x8ABC7024, kInvalidLocaleText>;

}  // namespace qz::sbk::exception

namespace qz::sbk::osdep {

// A failure of the operating system, with its error number and its text.
class OSException : public exception::Exception {
 public:
  explicit OSException(SourceLocation where = SourceLocation::Current())
      : OSException("Unknown error", 0, where) {}
  OSException(const char* message, uint32_t osError, SourceLocation where = SourceLocation::Current())
      : Exception(where), message_(message), osError_(osError) {}

  const char* what() const noexcept override { return message_.CStr(); }
  uint32_t code() const noexcept override { return 42; }
  virtual uint32_t osError() const noexcept { return osError_; }

 private:
  CoTaskString message_;
  uint32_t osError_;
};

// The calling thread's last error. `errno` is translated into the system's numbering of errors, which
// decides the code; an `errno` without a counterpart keeps its own number and has the code 42.
class WinError : public OSException {
 public:
  explicit WinError(int error = errno, SourceLocation where = SourceLocation::Current());

  uint32_t code() const noexcept override { return code_; }

 private:
  uint32_t code_;
};

}  // namespace qz::sbk::osdep
