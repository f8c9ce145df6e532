// Run under ThreadSanitizer too: these suites are the ones whose names hold "Threads".
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qzocore/qzocore.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kExclusive = 1;
constexpr uint32_t kShared = 0;

Image* NewUnlockedImage() {
  Image* image = nullptr;
  EXPECT_EQ(NewImage(&image, QZ_IMAGE_U8, 4, 4, 0), QZ_OK);
  return image;
}

int32_t Lock(Image* image, uint32_t mode) { return LockImage(&image, &mode, 1); }
int32_t Unlock(Image* image, uint32_t mode) { return UnlockImage(&image, &mode, 1); }

// Waits until `flag` is set, for tests in which one thread must be blocked before another goes on.
void AwaitFlag(const std::atomic<bool>& flag) {
  while (!flag.load()) std::this_thread::yield();
}

TEST(LockThreads, WaitsForAnExclusiveHolder) {
  Image* image = NewUnlockedImage();
  ASSERT_EQ(Lock(image, kExclusive), QZ_OK);
  std::atomic<bool> released = false;
  std::atomic<bool> sawRelease = false;
  std::thread waiter([&] {
    ASSERT_EQ(Lock(image, kShared), QZ_OK);
    sawRelease = released.load();
    ASSERT_EQ(Unlock(image, kShared), QZ_OK);
  });
  std::this_thread::sleep_for(20ms);
  released = true;
  ASSERT_EQ(Unlock(image, kExclusive), QZ_OK);
  waiter.join();
  EXPECT_TRUE(sawRelease);
  EXPECT_EQ(DisposeImage(image), QZ_OK);
}

// Threads take random sets in random orders, some upgrading, and count in plain words that only an exclusive
// holder may touch. A lost update or a deadlock fails the test.
TEST(LockThreads, RandomSetsInAnyOrderNeitherDeadlockNorRace) {
  constexpr int kImages = 4;
  constexpr int kThreads = 8;
  constexpr int kRounds = 400;
  std::array<Image*, kImages> images;
  for (Image*& image : images) image = NewUnlockedImage();
  std::array<int64_t, kImages> counters{};
  std::array<std::atomic<int64_t>, kImages> expected{};

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(t);
      for (int round = 0; round < kRounds; ++round) {
        std::array<int, kImages> order = {0, 1, 2, 3};
        std::shuffle(order.begin(), order.end(), random);
        const int size = 1 + random() % kImages;
        std::array<Image*, kImages> set{};
        std::array<uint32_t, kImages> modes{};
        for (int i = 0; i < size; ++i) {
          set[i] = images[order[i]];
          modes[i] = random() % 2;
        }
        const bool upgrade = size == 1 && modes[0] == kShared && random() % 2;
        ASSERT_EQ(LockImage(set.data(), modes.data(), size), QZ_OK);
        if (upgrade) {
          ASSERT_EQ(Lock(set[0], kExclusive), QZ_OK);
          ++counters[order[0]];
          ++expected[order[0]];
          ASSERT_EQ(Unlock(set[0], kExclusive), QZ_OK);
        }
        for (int i = 0; i < size; ++i) {
          if (modes[i] == kExclusive) {
            ++counters[order[i]];
            ++expected[order[i]];
          } else {
            volatile int64_t seen = counters[order[i]];
            (void)seen;
          }
        }
        ASSERT_EQ(UnlockImage(set.data(), modes.data(), size), QZ_OK);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kImages; ++i) {
    EXPECT_EQ(counters[i], expected[i].load()) << "image " << i;
    EXPECT_EQ(images[i]->writeHolds, 0);
    EXPECT_EQ(DisposeImage(images[i]), QZ_OK);
  }
}

// Joins `thread`, or ends the test program if it has not ended within a few seconds: a deadlock fails fast.
void JoinSoon(std::thread& thread, const std::atomic<bool>& ended) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!ended && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  if (!ended) {
    std::fprintf(stderr, "a thread still waits after 5 s\n");
    std::_Exit(1);
  }
  thread.join();
}

// The waiter of a public image and of a private one alike hears that the image is gone.
TEST(LockThreads, DisposingWhileHoldingWakesTheWaiter) {
  for (const bool isPublic : {true, false}) {
    SCOPED_TRACE(isPublic ? "public" : "private");
    Image* image = nullptr;
    if (isPublic) {
      ASSERT_EQ(NewPublicImage(&image, QZ_IMAGE_U8, 2, 2, 0), QZ_OK);  // held by this thread
    } else {
      image = NewUnlockedImage();
      ASSERT_EQ(Lock(image, kExclusive), QZ_OK);
    }
    std::atomic<bool> waiting = false, ended = false;
    std::atomic<int32_t> status = QZ_OK;
    std::thread waiter([&] {
      waiting = true;
      status = Lock(image, kExclusive);
      ended = true;
    });
    AwaitFlag(waiting);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(DisposeImage(image), QZ_OK);
    JoinSoon(waiter, ended);
    EXPECT_EQ(status, QZ_ERROR_NOT_AN_IMAGE);
    EXPECT_EQ(Unlock(image, kExclusive), QZ_OK) << "the hold went with the image";
  }
}

// One thread holds the image shared and waits to hold it exclusively while this thread holds it shared too;
// a third disposes it. The upgrade gives up, and the image lives until the upgrader has let go of its
// shared hold.
TEST(LockThreads, DisposingWaitsForAThreadThatWaitsToUpgrade) {
  Image* image = NewUnlockedImage();
  ASSERT_EQ(Lock(image, kShared), QZ_OK);
  std::atomic<bool> upgrading = false, upgraderEnded = false, disposed = false, disposerEnded = false;
  std::atomic<int32_t> upgrade = QZ_OK;
  std::atomic<int32_t> widthSeen = 0;
  std::thread upgrader([&] {
    EXPECT_EQ(Lock(image, kShared), QZ_OK);
    upgrading = true;
    upgrade = Lock(image, kExclusive);
    widthSeen = image->width;
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(disposed) << "disposed under a shared holder";
    EXPECT_EQ(Unlock(image, kShared), QZ_OK);
    upgraderEnded = true;
  });
  AwaitFlag(upgrading);
  std::this_thread::sleep_for(20ms);
  std::thread disposer([&] {
    EXPECT_EQ(DisposeImage(image), QZ_OK);
    disposed = true;
    disposerEnded = true;
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(disposed);
  EXPECT_EQ(Unlock(image, kShared), QZ_OK);
  JoinSoon(upgrader, upgraderEnded);
  JoinSoon(disposer, disposerEnded);
  EXPECT_EQ(upgrade, QZ_ERROR_NOT_AN_IMAGE);
  EXPECT_EQ(widthSeen, 4);
  EXPECT_EQ(IsImage(image), 0);
}

// Two threads hold the image shared and both ask for it exclusively: the second becomes the writer while
// the first waits. Disposing the image then ends the first one's upgrade, but not before the writer is done:
// the shared hold that the upgrader keeps never reads while another thread writes. A busy machine may let
// the second thread ask first, and then the round is run again.
TEST(LockThreads, AnUpgradeEndedByDisposalWaitsForTheWriterAtWork) {
  bool upgradeEnded = false;
  for (int round = 0; round < 10 && !upgradeEnded; ++round) {
    Image* image = NewUnlockedImage();
    std::atomic<bool> sharing = false, upgrading = false, writing = false;
    std::atomic<bool> upgraderEnded = false, writerEnded = false, readWhileWriting = false;
    std::atomic<int32_t> upgrade = QZ_OK;
    std::thread writer([&] {
      EXPECT_EQ(Lock(image, kShared), QZ_OK);
      sharing = true;
      AwaitFlag(upgrading);
      std::this_thread::sleep_for(50ms);
      EXPECT_EQ(Lock(image, kExclusive), QZ_OK);
      writing = true;
      std::this_thread::sleep_for(60ms);
      writing = false;
      EXPECT_EQ(Unlock(image, kExclusive), QZ_OK);
      EXPECT_EQ(Unlock(image, kShared), QZ_OK);
      writerEnded = true;
    });
    AwaitFlag(sharing);
    std::thread upgrader([&] {
      EXPECT_EQ(Lock(image, kShared), QZ_OK);
      upgrading = true;
      upgrade = Lock(image, kExclusive);
      readWhileWriting = writing.load();
      if (upgrade == QZ_OK) {  // it asked first
        EXPECT_EQ(Unlock(image, kExclusive), QZ_OK);
      }
      EXPECT_EQ(Unlock(image, kShared), QZ_OK);
      upgraderEnded = true;
    });
    AwaitFlag(writing);
    EXPECT_EQ(DisposeImage(image), QZ_OK);
    JoinSoon(upgrader, upgraderEnded);
    JoinSoon(writer, writerEnded);
    EXPECT_FALSE(readWhileWriting) << "the upgrade gave up while another thread held the image exclusively";
    upgradeEnded = upgrade == QZ_ERROR_NOT_AN_IMAGE;
  }
  EXPECT_TRUE(upgradeEnded);
}

TEST(LockThreads, DisposingWaitsForAnotherHolder) {
  Image* image = NewUnlockedImage();
  std::atomic<bool> holding = false;
  std::atomic<bool> unlocked = false;
  std::thread holder([&] {
    ASSERT_EQ(Lock(image, kExclusive), QZ_OK);
    holding = true;
    std::this_thread::sleep_for(30ms);
    unlocked = true;
    EXPECT_EQ(Unlock(image, kExclusive), QZ_OK);
  });
  AwaitFlag(holding);
  EXPECT_EQ(DisposeImage(image), QZ_OK);
  EXPECT_TRUE(unlocked) << "disposed under its holder";
  EXPECT_EQ(IsImage(image), 0);
  holder.join();
}

TEST(LockThreads, UnlockingWhatAnotherThreadHoldsDoesNothing) {
  Image* image = NewUnlockedImage();
  ASSERT_EQ(Lock(image, kExclusive), QZ_OK);
  std::thread([&] {
    EXPECT_EQ(Unlock(image, kExclusive), QZ_OK);
    EXPECT_EQ(Unlock(image, kShared), QZ_OK);
  }).join();
  EXPECT_EQ(image->writeHolds, 1);
  ASSERT_EQ(Unlock(image, kExclusive), QZ_OK);
  EXPECT_EQ(image->writeHolds, 0);
  EXPECT_EQ(Unlock(image, kExclusive), QZ_OK);
  EXPECT_EQ(image->writeHolds, 0);
  EXPECT_EQ(DisposeImage(image), QZ_OK);
}

// Threads that take one image exclusively, in turn, never overlap: each read-modify-write of its first
// pixel survives.
TEST(LockThreads, ExclusiveHoldsOfOneImageDoNotOverlap) {
  Image* image = nullptr;
  ASSERT_EQ(NewImage(&image, QZ_IMAGE_I16, 4, 4, 0), QZ_OK);
  ASSERT_EQ(ClearImage(image), QZ_OK);
  constexpr int kThreads = 8, kRounds = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([image] {
      Image* images[] = {image};
      const uint32_t exclusive[] = {1};
      for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(LockImage(images, exclusive, 1), QZ_OK);
        auto* pixel = static_cast<int16_t*>(image->pixels);
        const int16_t seen = *pixel;
        std::this_thread::yield();
        *pixel = static_cast<int16_t>(seen + 1);
        ASSERT_EQ(UnlockImage(images, exclusive, 1), QZ_OK);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(*static_cast<int16_t*>(image->pixels), kThreads * kRounds);
  EXPECT_EQ(DisposeImage(image), QZ_OK);
}

// Every thread makes, names, finds, locks, resizes, fills, copies and disposes images of all eight types.
TEST(ImageThreads, EveryOperationRunsOnManyThreadsAtOnce) {
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      SetThreadCore(0);
      const auto check = [&](int32_t status) { failures += status != QZ_OK; };
      for (int round = 0; round < 50; ++round) {
        const auto type = static_cast<ImageType>((t + round) % 8);
        const std::string name = "thread " + std::to_string(t);
        Image* named = nullptr;
        check(NewNamedImage(&named, type, 16 + round, 9, round % 3, name.c_str(), round % 2));
        if (FindPublicImageByName(name.c_str()) != named) ++failures;
        const uint8_t value[8] = {uint8_t(t), 1, 2, 3, 4, 5, 6, 7};
        check(FillImage(named, value));
        check(MirrorBorder(named));
        Image* copy = nullptr;
        check(NewImage(&copy, QZ_IMAGE_U8, 1, 1, 0));
        check(DuplicateImage(named, copy));
        check(Unlock(named, kExclusive));
        check(ResizeImagePreserveData(copy, copy->width, 3));
        const QzRect rect = {0, 0, 4, 4};
        const QzPoint corner = {1, 1};
        check(Lock(copy, kExclusive));
        check(CopyImageRect(copy, &rect, copy, &corner));
        check(Unlock(copy, kExclusive));
        check(DisposeImage(copy));
        if (round % 10 == 9) check(DisposeImage(named));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  // Image information is read without a lock, as finders read, so it is asked for while nobody writes.
  threads.clear();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      SetThreadCore(0);
      for (int round = 0; round < 20; ++round) {
        Array1D_struct* info = nullptr;
        failures += NewArray1D(&info) != QZ_OK;
        failures += GetAllImageInfo(info) != QZ_OK;
        failures += DisposeArray1D(info) != QZ_OK;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(DisposeAllImages(), QZ_OK);
}

}  // namespace
