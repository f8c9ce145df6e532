#include <gtest/gtest.h>

#include <thread>

#include "qzocore/qzocore.h"

namespace qz {
namespace {

uint32_t CurrentThreadCore() {
  uint32_t core = 12345;
  EXPECT_EQ(GetThreadCore(&core), QZ_OK);
  return core;
}

// On threads of its own, since earlier tests of the program may have switched the main thread.
TEST(ThreadCore, EveryThreadStartsInTheHostEnvironmentAndKeepsItsOwnCore) {
  std::thread([] {
    EXPECT_EQ(CurrentThreadCore(), 1u);
    EXPECT_EQ(SetThreadCore(7), QZ_OK);
    EXPECT_EQ(CurrentThreadCore(), 7u);

    uint32_t seenByAnother = 0;
    std::thread another([&] {
      seenByAnother = CurrentThreadCore();
      SetThreadCore(0);
    });
    another.join();
    EXPECT_EQ(seenByAnother, 1u);
    EXPECT_EQ(CurrentThreadCore(), 7u);

    EXPECT_EQ(SetThreadCore(0), QZ_OK);
    EXPECT_EQ(CurrentThreadCore(), 0u);
  }).join();
  EXPECT_EQ(GetThreadCore(nullptr), QZ_ERROR_NULL_POINTER);
}

}  // namespace
}  // namespace qz
