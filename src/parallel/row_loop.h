// The loop that every parallel image operation runs its rows through.
//
//   const SchedulerScope scope;
//   ThrowIfFailed(scope.ForRows<size_t>(1, height - 1, [&](size_t first, size_t last) { ... }));
//
// The rows are cut in halves until no piece holds more than rows / cores + 1 of them, and the pieces run on
// the kept arena of the task scheduler, the calling thread included. Each piece runs with the starter's
// thread core and floating-point control, and gives the thread back its own afterwards.
#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>

#include "qzocore/settings.h"
#include "qzocore/status.h"

namespace qz {

// The floating-point controls that a piece takes over: exception masks, rounding, flush-to-zero and
// denormals-are-zero.
inline constexpr uint32_t kCarriedControlMask = 0xFFC0;

// The starter's state, which every piece of one loop carries.
struct PieceContext {
  uint32_t threadCore = 0;
  uint32_t control = 0;  // the starter's floating-point control word
  // 0 until a piece fails; the first failure's status after that.
  std::atomic<int32_t>* errorSlot = nullptr;

  static PieceContext OfCallingThread(std::atomic<int32_t>& errorSlot);
};

// Takes over the starter's thread core and control word for one piece, and restores the thread's own.
class PieceSettings {
 public:
  explicit PieceSettings(const PieceContext& context);
  ~PieceSettings();
  PieceSettings(const PieceSettings&) = delete;
  PieceSettings& operator=(const PieceSettings&) = delete;

 private:
  uint32_t threadCore_;
  uint32_t control_;
};

// Stores the status of the exception being handled, unless an earlier piece stored one.
void RecordPieceFailure(std::atomic<int32_t>& errorSlot) noexcept;

// One piece of rows [first, last). Never lets an exception out.
template <class Index, class Body>
void RunPiece(const PieceContext& context, const Body& body, Index first, Index last) noexcept {
  if (context.errorSlot->load(std::memory_order_relaxed) != QZ_OK) return;
  try {
    const PieceSettings settings(context);
    body(first, last);
  } catch (...) {
    RecordPieceFailure(*context.errorSlot);
  }
}

// Makes sure the scheduler exists and keeps the core count unchanged for the scope's life. Opened once for
// every operation, before its first loop.
class SchedulerScope {
 public:
  SchedulerScope();
  ~SchedulerScope();
  SchedulerScope(const SchedulerScope&) = delete;
  SchedulerScope& operator=(const SchedulerScope&) = delete;

  // The core count, read once under the hold.
  uint32_t cores() const { return cores_; }

  // Runs `body(first, last)` over pieces of [begin, end) and returns 0, or the status of the first piece
  // that failed; pieces that start after a failure do nothing. With fewer than two cores `body` runs once,
  // on the calling thread, over the whole range, even an empty one.
  template <class Index, class Body>
  int32_t ForRows(Index begin, Index end, const Body& body) const {
    static_assert(std::is_integral_v<Index>);
    std::atomic<int32_t> errorSlot{QZ_OK};
    const PieceContext context = PieceContext::OfCallingThread(errorSlot);
    if (cores_ < 2) {
      RunPiece(context, body, begin, end);
    } else if (begin < end) {
      const Index grain = static_cast<Index>((end - begin) / static_cast<Index>(cores_) + 1);
      arena_->execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<Index>(begin, end, grain),
            [&](const tbb::blocked_range<Index>& piece) {
              RunPiece(context, body, piece.begin(), piece.end());
            },
            tbb::simple_partitioner());
      });
    }
    return errorSlot.load(std::memory_order_relaxed);
  }

  // As ForRows, but in one band of nearly equal rows for each core, for work bound by memory whose rows all
  // take the same time: halving pieces to the grain can leave a core with two of them.
  template <class Index, class Body>
  int32_t ForBands(Index begin, Index end, const Body& body) const {
    static_assert(std::is_integral_v<Index>);
    if (cores_ < 2 || end - begin < 2) return ForRows(begin, end, body);
    std::atomic<int32_t> errorSlot{QZ_OK};
    const PieceContext context = PieceContext::OfCallingThread(errorSlot);
    const auto rows = static_cast<uint64_t>(end - begin);
    const uint64_t bands = std::min<uint64_t>(cores_, rows);
    const auto edge = [&](uint64_t band) {
      return static_cast<Index>(begin + static_cast<Index>(rows * band / bands));
    };
    arena_->execute([&] {
      tbb::parallel_for(
          tbb::blocked_range<uint64_t>(0, bands, 1),
          [&](const tbb::blocked_range<uint64_t>& piece) {
            for (uint64_t band = piece.begin(); band < piece.end(); ++band) {
              RunPiece(context, body, edge(band), edge(band + 1));
            }
          },
          tbb::simple_partitioner());
    });
    return errorSlot.load(std::memory_order_relaxed);
  }

  // A piece for each index of [begin, end), which the threads take as they come free: for indexes that each
  // hold much work, on cores that other work may hold up. The body is `body(index, slot)`, where `slot`
  // (below `slots()`) is the running thread's, and no two pieces that run at the same time share one: it
  // picks scratch that the pieces reuse. Returns as ForRows does; with fewer than two cores every index runs
  // on the calling thread, in slot 0.
  template <class Index, class Body>
  int32_t ForEach(Index begin, Index end, const Body& body) const {
    static_assert(std::is_integral_v<Index>);
    std::atomic<int32_t> errorSlot{QZ_OK};
    const PieceContext context = PieceContext::OfCallingThread(errorSlot);
    const auto run = [&](Index first, Index last, int slot) {
      RunPiece(
          context,
          [&](Index from, Index to) {
            for (Index index = from; index < to; ++index) body(index, slot);
          },
          first, last);
    };
    if (cores_ < 2) {
      run(begin, end, 0);
    } else if (begin < end) {
      arena_->execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<Index>(begin, end, 1),
            [&](const tbb::blocked_range<Index>& piece) {
              run(piece.begin(), piece.end(), tbb::this_task_arena::current_thread_index());
            },
            tbb::simple_partitioner());
      });
    }
    return errorSlot.load(std::memory_order_relaxed);
  }

  // The slots that ForEach hands out.
  int slots() const { return arena_ ? arena_->max_concurrency() : 1; }

 private:
  NumCoresLockGuard guard_{};
  uint32_t cores_ = 0;
  tbb::task_arena* arena_ = nullptr;
};

}  // namespace qz
