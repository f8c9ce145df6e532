/*
 * Runs a table of steps forward and undoes it backward; the caller's counter rises only after a
 * step succeeds, so a failed step's own detach is not run.
 */
#include "library/load_steps.h"

#include "core/guard.h"

namespace qz {

int32_t AttachSteps(std::span<const LoadStep> steps, size_t& attached) {
  for (const LoadStep& step : steps) {
    const int32_t status = StatusOf([&] {
      if (step.attach) step.attach();
    });
    if (status != QZ_OK) {
      DetachSteps(steps, attached);
      return status;
    }
    ++attached;
  }
  return QZ_OK;
}

void DetachSteps(std::span<const LoadStep> steps, size_t& attached) noexcept {
  for (; attached > 0; --attached) {
    if (const auto detach = steps[attached - 1].detach) detach();
  }
}

}  // namespace qz
