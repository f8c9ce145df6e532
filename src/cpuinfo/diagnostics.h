// The processor information's diagnostics. They go to receivers that only a test installs.
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace qz::cpu {

enum class LogLevel : int { kInfo = 0, kNotice = 1, kWarning = 2, kError = 3 };

// Where a diagnostic was given. As a default argument, `Here` names the caller's place.
struct SourcePlace {
  static constexpr SourcePlace Here(const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                                    const char* function = __builtin_FUNCTION()) {
    return {file, line, function};
  }

  const char* file;
  int line;
  const char* function;
};

struct DiagnosticReceivers {
  // Level, source path, line, the function that logged, text.
  std::function<void(int, const char*, int, const char*, const char*)> structured;
  // Level and the text formatted as "path(line): text".
  std::function<void(int, const char*)> line;
};

// Hands `text` (or "<NULL>") to whichever receivers are installed.
void CPUInfoLog(const DiagnosticReceivers& receivers, LogLevel level, const char* text,
                SourcePlace where = SourcePlace::Here());

// `format` filled in, cut at `limit` characters.
template <class... Args>
std::string FormatText(size_t limit, const char* format, Args... args) {
  std::string text(limit + 1, '\0');
  const int length = std::snprintf(text.data(), text.size(), format, args...);
  text.resize(length < 0 ? 0 : std::min(static_cast<size_t>(length), limit));
  return text;
}

}  // namespace qz::cpu
