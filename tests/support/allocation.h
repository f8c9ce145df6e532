// Lack of memory on demand. Leaks on the failing paths show in the run under AddressSanitizer.
#pragma once

#include <cstdint>
#include <functional>

namespace qz::test {

// While it lives, the library's allocation number `n` (counted from 0) fails.
class FailingAllocation {
 public:
  explicit FailingAllocation(int64_t n);
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
  ~FailingAllocation();

  bool happened() const;
};

// Runs `call` with its first allocation failing, then with its second, and so on until none fails. Expects
// QZ_ERROR_OUT_OF_MEMORY from each failing run, and then runs `afterFailure`; expects QZ_OK from the last
// run.
void ExpectSurvivesLackOfMemory(
    const std::function<int32_t()>& call, const std::function<void()>& afterFailure = [] {});

}  // namespace qz::test
