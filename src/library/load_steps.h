// Loading and unloading as an ordered list of steps, each with its undo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qz {

struct LoadStep {
  const char* what;
  void (*attach)();           // throws the status of a failure; null if the step only cleans up
  void (*detach)() noexcept;  // null if there is nothing to undo
};

// Runs the steps in order from the first and counts them in `attached`. At the first failure it undoes the
// steps already attached, in reverse, and returns that failure's status.
int32_t AttachSteps(std::span<const LoadStep> steps, size_t& attached);

// Undoes the `attached` first steps, in reverse, and sets `attached` to 0, so a second call does nothing.
void DetachSteps(std::span<const LoadStep> steps, size_t& attached) noexcept;

}  // namespace qz
