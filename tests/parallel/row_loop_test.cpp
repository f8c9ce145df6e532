/*
 * Runs loops through SchedulerScope on a chosen number of cores and checks how a range is cut,
 * which thread and slot run a piece, and what status comes back when a piece throws. The core
 * count is not part of a scope: a test sets it with SetNumCores before it builds one, and the
 * fixture resets it afterwards. Pieces can run at the same time, so callbacks used on several
 * cores gather results in atomics or under a mutex.
 */
#include "parallel/row_loop.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "core/thread_core.h"
#include "qzocore/qzocore.h"

namespace qz {
namespace {

using namespace std::chrono_literals;
using Pieces = std::vector<std::pair<size_t, size_t>>;

class RowLoop : public testing::Test {
 protected:
  // Runs after a failed ASSERT too, so a test that stops early does not leave its core count to
  // the next one.
  void TearDown() override { SetNumCores(0); }

  // The pieces of [begin, end) on `cores` cores, in order.
  static Pieces PiecesOf(uint32_t cores, size_t begin, size_t end, bool bands = false) {
    EXPECT_EQ(SetNumCores(cores), cores);
    std::mutex mutex;
    Pieces pieces;
    const SchedulerScope scope;
    auto record = [&](size_t first, size_t last) {
      const std::scoped_lock lock(mutex);
      pieces.emplace_back(first, last);
    };
    EXPECT_EQ(bands ? scope.ForBands<size_t>(begin, end, record) : scope.ForRows<size_t>(begin, end, record),
              QZ_OK);
    // The order in which pieces finish varies from run to run; sorting by first row makes the list
    // comparable.
    std::ranges::sort(pieces);
    return pieces;
  }
};

TEST_F(RowLoop, CutsTheRowsIntoHalvesNoLongerThanTheGrain) {
  // 100 rows on 4 cores halve to 50 and then 25. Below, 3 rows on 2 cores are cut at 3 / 2 = 1,
  // and the upper piece of 2 rows stays whole.
  EXPECT_EQ(PiecesOf(4, 10, 110), (Pieces{{10, 35}, {35, 60}, {60, 85}, {85, 110}}));
  EXPECT_EQ(PiecesOf(2, 0, 3), (Pieces{{0, 1}, {1, 3}}));
  EXPECT_EQ(PiecesOf(4, 5, 6), (Pieces{{5, 6}}));
  // An empty range runs no piece here, whereas on one core the callback is still called once with
  // it.
  EXPECT_EQ(PiecesOf(3, 7, 7), Pieces{});
}

TEST_F(RowLoop, BandsGiveEachCoreOneNearlyEqualPiece) {
  // Halving to the grain would make 16 pieces of 2046 rows on 15 cores.
  const Pieces fifteen = PiecesOf(15, 1, 2047, true);
  ASSERT_EQ(fifteen.size(), 15u);
  for (size_t i = 0; i < fifteen.size(); ++i) {
    EXPECT_EQ(fifteen[i].first, i ? fifteen[i - 1].second : 1u);
    // 2046 / 15 is 136.4, so a piece has 136 or 137 rows. The subtraction is unsigned: a piece
    // shorter than 136 wraps to a huge number and fails as well.
    EXPECT_LE(fifteen[i].second - fifteen[i].first - 136, 1u) << i;
  }
  EXPECT_EQ(fifteen.back().second, 2047u);
  EXPECT_EQ(PiecesOf(4, 10, 110, true), (Pieces{{10, 35}, {35, 60}, {60, 85}, {85, 110}}));
  EXPECT_EQ(PiecesOf(4, 0, 3, true), (Pieces{{0, 1}, {1, 2}, {2, 3}}));
  EXPECT_EQ(PiecesOf(1, 5, 9, true), (Pieces{{5, 9}}));
  EXPECT_EQ(PiecesOf(3, 7, 7, true), Pieces{});
}

TEST_F(RowLoop, OneCoreRunsTheWholeRangeOnTheCallingThread) {
  for (const auto& [begin, end] : Pieces{{0, 100}, {4, 4}}) {
    ASSERT_EQ(SetNumCores(1), 1u);
    const SchedulerScope scope;
    const std::thread::id mainThread = std::this_thread::get_id();
    Pieces pieces;
    EXPECT_EQ(scope.ForRows<size_t>(begin, end,
                                    [&](size_t first, size_t last) {
                                      EXPECT_EQ(std::this_thread::get_id(), mainThread);
                                      pieces.emplace_back(first, last);
                                    }),
              QZ_OK);
    EXPECT_EQ(pieces, (Pieces{{begin, end}}));
  }
}

TEST_F(RowLoop, EachIndexIsAPieceInASlotThatNoRunningPieceShares) {
  for (const uint32_t cores : {1u, 4u}) {
    ASSERT_EQ(SetNumCores(cores), cores);
    const SchedulerScope scope;
    const int slots = scope.slots();
    // As many as the scheduler may run, which a narrow machine keeps below the core count.
    EXPECT_TRUE(cores == 1 ? slots == 1 : slots >= 1 && slots <= static_cast<int>(cores)) << slots;
    std::vector<std::atomic<int>> runs(40), busy(static_cast<size_t>(slots));
    std::atomic<bool> shared{false}, outside{false};
    EXPECT_EQ(scope.ForEach<int>(0, 40,
                                 [&](int index, int slot) {
                                   if (slot < 0 || slot >= slots) {
                                     outside = true;
                                     return;
                                   }
                                   // The post-increment gives the old count, so a value other than
                                   // 0 means another piece is still in this slot.
                                   if (busy[static_cast<size_t>(slot)]++ != 0) shared = true;
                                   ++runs[static_cast<size_t>(index)];
                                   std::this_thread::sleep_for(200us);
                                   --busy[static_cast<size_t>(slot)];
                                 }),
              QZ_OK);
    EXPECT_FALSE(outside);
    EXPECT_FALSE(shared);
    for (const std::atomic<int>& count : runs) EXPECT_EQ(count.load(), 1);
    std::atomic<int> calls{0};
    // Each call throws, so a core starts at most one piece before the loop stops: up to 4 calls on
    // 4 cores out of 1000 indices.
    EXPECT_EQ(scope.ForEach<int>(0, 1000,
                                 [&](int, int) {
                                   ++calls;
                                   throw QZ_ERROR_OUT_OF_MEMORY;
                                 }),
              QZ_ERROR_OUT_OF_MEMORY);
    EXPECT_LE(calls.load(), static_cast<int>(cores));
  }
}

TEST_F(RowLoop, TheFirstFailureIsTheOutcomeAndStopsLaterPieces) {
  struct Case {
    uint32_t cores;
    std::function<void()> fail;
    int32_t status;
  };
  // A thrown status code comes back as it is, bad_alloc becomes the out-of-memory status and
  // runtime_error the system status. On 4 cores the pieces throw the same code, so it does not
  // matter which fails first.
  const Case cases[] = {
      {1, [] { throw QZ_ERROR_INVALID_IMAGE_TYPE; }, QZ_ERROR_INVALID_IMAGE_TYPE},
      {1, [] { throw std::bad_alloc(); }, QZ_ERROR_OUT_OF_MEMORY},
      {1, [] { throw std::runtime_error("other"); }, QZ_ERROR_SYSTEM},
      {4, [] { throw QZ_ERROR_OUT_OF_MEMORY; }, QZ_ERROR_OUT_OF_MEMORY},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetNumCores(c.cores), c.cores);
    const SchedulerScope scope;
    std::atomic<int> calls{0};
    EXPECT_EQ(scope.ForRows<int>(0, 1000,
                                 [&](int, int) {
                                   ++calls;
                                   c.fail();
                                 }),
              c.status);
    EXPECT_LE(calls.load(), static_cast<int>(c.cores)) << c.cores;
  }
}

TEST_F(RowLoop, PiecesRunWithTheStartersThreadCoreAndRoundingAndGiveThemBack) {
  ASSERT_EQ(SetNumCores(4), 4u);
  // Two callers with different settings share the arena, and may run each other's pieces.
  auto caller = [](uint32_t threadCore, uint32_t rounding) {
    SetThreadCore(threadCore);
    const uint32_t own = _mm_getcsr();
    _mm_setcsr((own & ~_MM_ROUND_MASK) | rounding | _MM_FLUSH_ZERO_ON);
    // Read under the mask, so that bits outside it, which may differ between threads, do not count
    // as mismatches.
    const uint32_t carried = _mm_getcsr() & kCarriedControlMask;
    int wrong = 0;
    for (int repeat = 0; repeat < 50; ++repeat) {
      const SchedulerScope scope;
      std::atomic<int> mismatches{0};
      EXPECT_EQ(scope.ForRows<int>(0, 64,
                                   [&](int, int) {
                                     if ((_mm_getcsr() & kCarriedControlMask) != carried) ++mismatches;
                                     if (ThreadCore() != threadCore) ++mismatches;
                                     std::this_thread::sleep_for(50us);
                                   }),
                QZ_OK);
      wrong += mismatches;
    }
    const bool keptOwn = (_mm_getcsr() & kCarriedControlMask) == carried && ThreadCore() == threadCore;
    _mm_setcsr(own);
    SetThreadCore(kHostThreadCore);
    // -1 marks a caller whose own settings were changed, so a result of 0 means that both the
    // pieces and the caller were right.
    return keptOwn ? wrong : -1;
  };
  auto first = std::async(std::launch::async, caller, 0, _MM_ROUND_TOWARD_ZERO);
  auto second = std::async(std::launch::async, caller, 7, _MM_ROUND_UP);
  EXPECT_EQ(first.get(), 0);
  EXPECT_EQ(second.get(), 0);
  // A worker gives back its own settings after a piece.
  const SchedulerScope scope;
  std::atomic<int> changed{0};
  EXPECT_EQ(scope.ForRows<int>(0, 64,
                               [&](int, int) {
                                 if ((_mm_getcsr() & _MM_ROUND_MASK) != _MM_ROUND_NEAREST) ++changed;
                               }),
            QZ_OK);
  EXPECT_EQ(changed.load(), 0);
}

TEST_F(RowLoop, SetNumCoresWaitsForARunningLoop) {
  ASSERT_EQ(SetNumCores(3), 3u);
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> once{false};
  auto loop = std::async(std::launch::async, [&] {
    const SchedulerScope scope;
    return scope.ForRows<int>(0, 30, [&](int, int) {
      // Several pieces can get here, but a second set_value would throw, so only the first one
      // signals.
      if (!once.exchange(true)) started.set_value();
      released.wait();
    });
  });
  // Without this wait SetNumCores could run before the loop has begun and return at once.
  started.get_future().wait();
  auto setter = std::async(std::launch::async, [] { return SetNumCores(2); });
  // EXPECT rather than ASSERT: leaving here would destroy the futures while the pieces still wait
  // for release, and a future from std::async blocks until its task ends.
  EXPECT_EQ(setter.wait_for(100ms), std::future_status::timeout);
  release.set_value();
  EXPECT_EQ(loop.get(), QZ_OK);
  EXPECT_EQ(setter.get(), 2u);
}

}  // namespace
}  // namespace qz
