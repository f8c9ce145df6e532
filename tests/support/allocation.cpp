/*
 * Makes one chosen allocation of the library fail by sending its allocator hooks through a shared
 * countdown. A guard object sets the countdown and installs the hooks, and its destructor puts the
 * standard functions back. The loop at the end moves the failure one allocation further each
 * round.
 */
#include "support/allocation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "core/memory.h"
#include "qzocore/status.h"

namespace qz::test {
namespace {

std::atomic<int64_t> allocationsBeforeFailure;

// With 2 in the counter, calls see 2, 1 and 0, so the third fails; later ones see negative values
// and succeed.
bool FailsNow() { return allocationsBeforeFailure-- == 0; }

}  // namespace

FailingAllocation::FailingAllocation(int64_t n) {
  allocationsBeforeFailure = n;
  InstallAllocatorHooks(
      {[](size_t size) { return FailsNow() ? nullptr : std::malloc(size); },
       [](void* block, size_t size) { return FailsNow() ? nullptr : std::realloc(block, size); }, std::free});
}

FailingAllocation::~FailingAllocation() { InstallAllocatorHooks({std::malloc, std::realloc, std::free}); }

bool FailingAllocation::happened() const { return allocationsBeforeFailure < 0; }

void ExpectSurvivesLackOfMemory(const std::function<int32_t()>& call,
                                const std::function<void()>& afterFailure) {
  for (int64_t n = 0;; ++n) {
    SCOPED_TRACE(testing::Message() << "with allocation " << n << " failing");
    {
      // The guard ends with this block, so `afterFailure` runs with the standard allocator.
      const FailingAllocation failure(n);
      const int32_t status = call();
      if (!failure.happened()) {
        EXPECT_EQ(status, QZ_OK);
        return;
      }
      ASSERT_EQ(status, QZ_ERROR_OUT_OF_MEMORY);
    }
    afterFailure();
  }
}

}  // namespace qz::test

// Tests ask for impossible sizes on purpose, and expect a status instead of a report.
extern "C" QZ_API const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" QZ_API const char* __tsan_default_options() { return "allocator_may_return_null=1"; }
