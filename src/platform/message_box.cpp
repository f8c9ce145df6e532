/*
 * Prints messages to standard error and, to end the process, flushes the C streams first, which
 * _exit skips.
 */
#include "platform/message_box.h"

#include <unistd.h>

#include <cstdio>

namespace qz {

void ShowMessageBox(const char* caption, const char* text) noexcept {
  std::fprintf(stderr, "%s: %s\n", caption, text);
}

void EndProcessWithMessage(const char* caption, const char* text) noexcept {
  ShowMessageBox(caption, text);
  std::fflush(nullptr);
  _exit(1);
}

}  // namespace qz
