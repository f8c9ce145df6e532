/*
 * Eight threads each add 1 to the same pixel 500 times under an exclusive lock, so a lost update
 * shows as a sum below 4000.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qzocore/qzocore.h"

namespace {

// Threads that take one image exclusively, in turn, never overlap: each read-modify-write of its first
// pixel survives.
TEST(LockThreads, ExclusiveHoldsOfOneImageDoNotOverlap) {
  Image* image = nullptr;
  ASSERT_EQ(NewImage(&image, QZ_IMAGE_I16, 4, 4, 0), QZ_OK);
  ASSERT_EQ(ClearImage(image), QZ_OK);
  // The sum of 8 * 500 = 4000 fits in the 16-bit pixel.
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
        // Yielding between the read and the write gives other threads a chance to get in between,
        // so a lock that did not exclude them would soon lose an update.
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

}  // namespace
