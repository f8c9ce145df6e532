#include "sbk/sync.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace qz::sbk {
namespace {

using namespace std::chrono_literals;

TEST(SyncThreads, AnEventWaitsUntilItIsSetOrTheTimeRunsOut) {
  Event automatic(false, false);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(automatic.Wait(0));
  EXPECT_FALSE(automatic.Wait(30));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

  std::thread setter([&] {
    std::this_thread::sleep_for(20ms);
    automatic.Set();
  });
  EXPECT_TRUE(automatic.Wait(Event::kNoTimeLimit));
  setter.join();
  EXPECT_FALSE(automatic.Wait(0));  // it let one waiter through and reset itself

  Event manual(true, true);
  EXPECT_TRUE(manual.Wait(0));
  EXPECT_TRUE(manual.Wait(0));
  manual.Reset();
  EXPECT_FALSE(manual.Wait(0));
}

TEST(SyncThreads, CountersAndCriticalSectionsKeepEveryChange) {
  AtomicInt32 counter(5);
  CriticalSection section;
  int guarded = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int n = 0; n < 1000; ++n) {
        counter.Increment();
        const std::scoped_lock lock(section);
        section.Enter();  // held again by the same thread
        ++guarded;
        section.Leave();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter.Value(), 4005);
  EXPECT_EQ(guarded, 4000);
  EXPECT_EQ(counter.Decrement(), 4004);
  EXPECT_EQ(counter.Exchange(-1), 4004);
  EXPECT_EQ(counter.Value(), -1);
}

TEST(SyncThreads, ThreadIdsNameTheirThread) {
  EXPECT_EQ(ThreadId().value(), 0u);
  EXPECT_EQ(ThreadId::Current().value(), static_cast<uint32_t>(gettid()));
  EXPECT_EQ(ThreadId::Current(), ThreadId::Current());
  ThreadId other;
  std::thread([&] { other = ThreadId::Current(); }).join();
  EXPECT_NE(other, ThreadId::Current());
  EXPECT_NE(other, ThreadId());
}

}  // namespace
}  // namespace qz::sbk
