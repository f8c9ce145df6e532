// Messages for a user. There is no screen to show them on, so they go to standard error.
#pragma once

namespace qz {

// Writes "caption: text" and a line feed, and returns at once.
void ShowMessageBox(const char* caption, const char* text) noexcept;

// Shows the message and ends the process with exit code 1. Locks may be held and other threads running, so no
// destructor or exit handler runs: only the C streams are flushed.
[[noreturn]] void EndProcessWithMessage(const char* caption, const char* text) noexcept;

}  // namespace qz
