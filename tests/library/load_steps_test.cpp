#include "library/load_steps.h"

#include <gtest/gtest.h>

#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "core/errors/registry.h"
#include "core/guard.h"
#include "library/attach.h"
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

bool IsValid(KPLIBError_enum code) {
  uint32_t valid = 2;
  EXPECT_EQ(IsValidErrorCode(code, &valid), QZ_OK);
  return valid == 1;
}

// Every step of the library's own attach fails in turn. The steps before it are undone, and the full release
// that a detach makes afterwards finds nothing to release twice.
TEST(Loading, AFailureAtAnyStepIsUndoneAndReleasesNothingTwice) {
  ASSERT_EQ(DllMain(nullptr, kProcessDetach, nullptr), 1);
  const std::span<const LoadStep> steps = LibraryLoadSteps();
  for (size_t failing = 0; failing < steps.size(); ++failing) {
    SCOPED_TRACE(steps[failing].what);
    std::vector<LoadStep> attempt(steps.begin(), steps.end());
    attempt[failing].attach = [] { throw QZ_ERROR_INITIALIZATION; };
    size_t attached = 0;
    EXPECT_EQ(AttachSteps(attempt, attached), QZ_ERROR_INITIALIZATION);
    EXPECT_EQ(attached, 0u);
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
      if (step->detach) step->detach();
    }
    EXPECT_FALSE(IsValid(QZ_ERROR_SYSTEM));
    EXPECT_EQ(CanDisplayLargeBitmaps(), 0u);
  }
  ASSERT_EQ(DllMain(nullptr, kProcessAttach, nullptr), 1);
  EXPECT_TRUE(IsValid(QZ_ERROR_SYSTEM));
  EXPECT_EQ(CanDisplayLargeBitmaps(), 1u);
}

// Another module that took the library's codes first makes the load fail; the exports then refuse to work.
TEST(Loading, ALoadWhoseErrorTableIsRefusedIsUndone) {
  ASSERT_EQ(DllMain(nullptr, kProcessDetach, nullptr), 1);
  static constexpr QzStringEntry kStrings[] = {{1, "taken"}};
  static constexpr QzStringTable kModule{kStrings, std::size(kStrings)};
  static constexpr ErrorRange kTaken[] = {{QZ_ERROR_SYSTEM, QZ_ERROR_OUT_OF_MEMORY, QZ_ERROR_SYSTEM, 1}};
  static constexpr ErrorRangeTable kTable{QZ_ERROR_RANGE_TABLE_VERSION, kTaken, 1, &kModule};
  CreateErrorRegistry();
  ASSERT_EQ(RegisterErrorCodes(&kTable), 1u);

  EXPECT_EQ(DllMain(nullptr, kProcessAttach, nullptr), 0);
  int64_t now = 0;
  EXPECT_EQ(GetHiResTime(&now), QZ_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(DllMain(nullptr, kProcessDetach, nullptr), 1);
  attachFailed = false;
  EXPECT_FALSE(IsValid(QZ_ERROR_SYSTEM));

  ASSERT_EQ(DllMain(nullptr, kProcessAttach, nullptr), 1);
  char message[32] = "";
  EXPECT_EQ(LookupStrings(QZ_ERROR_SYSTEM, 0, nullptr, 0, message, sizeof message), QZ_OK);
  EXPECT_STREQ(message, "System error.");
}

}  // namespace
}  // namespace qz
