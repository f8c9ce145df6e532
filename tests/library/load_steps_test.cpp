#include "library/load_steps.h"

#include <gtest/gtest.h>

#include <string>

#include "qzocore/qzocore.h"

namespace qz {
namespace {

// What the steps did, in order: "+n" for an attach, "-n" for an undo.
std::string journal;
int failingStep = -1;

template <int n>
void Attach() {
  if (n == failingStep) throw QZ_ERROR_INITIALIZATION;
  journal += "+" + std::to_string(n);
}

template <int n>
void Detach() noexcept {
  journal += "-" + std::to_string(n);
}

constexpr LoadStep kSteps[] = {
    {"zero", Attach<0>, Detach<0>},
    {"one", Attach<1>, nullptr},
    {"two", nullptr, Detach<2>},
    {"three", Attach<3>, Detach<3>},
};

TEST(LoadSteps, AFailedStepUndoesTheStepsBeforeItOnce) {
  const struct {
    int failing;
    int32_t status;
    std::string journal;
  } cases[] = {
      {-1, QZ_OK, "+0+1+3"},
      {0, QZ_ERROR_INITIALIZATION, ""},
      {1, QZ_ERROR_INITIALIZATION, "+0-0"},
      {3, QZ_ERROR_INITIALIZATION, "+0+1-2-0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    journal.clear();
    failingStep = c.failing;
    size_t attached = 0;
    EXPECT_EQ(AttachSteps(kSteps, attached), c.status);
    EXPECT_EQ(journal, c.journal);

    // The detach that follows undoes only what is still attached, and a second one nothing.
    journal.clear();
    DetachSteps(kSteps, attached);
    EXPECT_EQ(journal, c.failing < 0 ? "-3-2-0" : "");
    DetachSteps(kSteps, attached);
    EXPECT_EQ(journal, c.failing < 0 ? "-3-2-0" : "");
  }
}

// The program holds the library's objects, so the library was loaded as it started.
TEST(Loading, TheLoadedLibraryIsReady) {
  void* block = nullptr;
  ASSERT_EQ(AllocateMemory(&block, 1), QZ_OK);
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(block)[-2], uint32_t{QZ_SOURCE_HOOKS});
  DisposeMemory(block);
  int64_t now = 0;
  EXPECT_EQ(GetHiResTime(&now), QZ_OK);
  EXPECT_GT(now, 0);
  EXPECT_EQ(CanDisplayLargeBitmaps(), 1u);
}

}  // namespace
}  // namespace qz
