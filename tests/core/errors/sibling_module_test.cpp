#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "core/errors/library_errors.h"

namespace qz::test {
namespace {

constexpr int32_t kFirstCode = QZ_ERROR_INVALID_Y_STEP + 1;
constexpr uint32_t kCaptionId = 7;

struct Strings {
  std::string caption;
  std::string message;
};

Strings Lookup(int32_t code, uint32_t captionId) {
  char caption[64] = "untouched";
  char message[64] = "untouched";
  EXPECT_EQ(LookupStrings(code, captionId, caption, sizeof caption, message, sizeof message), QZ_OK);
  return {caption, message};
}

class SiblingModule : public testing::Test {
 protected:
  void SetUp() override {
    UseLibraryErrors();
    handle_ = dlopen(QZ_SIBLING_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (handle_) dlclose(handle_);
  }

  uint32_t Call(const char* name) {
    const auto function = reinterpret_cast<uint32_t (*)()>(dlsym(handle_, name));
    return function ? function() : 2;
  }

  void* handle_ = nullptr;
};

TEST_F(SiblingModule, AnswersForItsCodesFromItsOwnStrings) {
  EXPECT_EQ(Call("SiblingRegistered"), 1u);
  EXPECT_TRUE(IsValid(kFirstCode + 2));
  EXPECT_FALSE(IsValid(kFirstCode + 3));

  const Strings first = Lookup(kFirstCode, kCaptionId);
  EXPECT_EQ(first.message, "The sibling's first error.");
  EXPECT_EQ(first.caption, "Sibling");
  EXPECT_EQ(Lookup(kFirstCode + 1, 2).message, "The sibling's second error.");
  EXPECT_EQ(Lookup(kFirstCode + 1, 2).caption, "The sibling's unknown error.");
  // The library's own table has no text for the sibling's codes.
  EXPECT_EQ(ErrorText(kFirstCode), "Unknown Error.");
}

TEST_F(SiblingModule, AMissingMessageTakesItsCaptionFromTheLibrary) {
  const Strings missing = Lookup(kFirstCode + 2, 2);
  EXPECT_EQ(missing.message, "Unknown Error.");
  EXPECT_EQ(missing.caption, "Unknown Error.");
  EXPECT_EQ(Lookup(kFirstCode + 2, kCaptionId).caption, "");
  // Without a message the caption comes from the library too.
  char caption[64] = "";
  EXPECT_EQ(LookupStrings(kFirstCode, 2, caption, sizeof caption, nullptr, 0), QZ_OK);
  EXPECT_STREQ(caption, "Unknown Error.");
}

TEST_F(SiblingModule, ARefusedTableTakesNothingAway) {
  EXPECT_EQ(Call("SiblingRegisterGreedy"), 0u);
  EXPECT_TRUE(IsValid(QZ_ERROR_SYSTEM));
  EXPECT_EQ(Lookup(QZ_ERROR_SYSTEM, 0).message, "System error.");
  EXPECT_FALSE(IsValid(kFirstCode + 3));
  EXPECT_EQ(Lookup(kFirstCode, 0).message, "The sibling's first error.");
}

TEST_F(SiblingModule, UnloadingTakesItsCodesAway) {
  ASSERT_EQ(dlclose(std::exchange(handle_, nullptr)), 0);
  EXPECT_FALSE(IsValid(kFirstCode));
  EXPECT_EQ(Lookup(kFirstCode, kCaptionId).message, "Unknown Error.");
  EXPECT_TRUE(IsValid(QZ_ERROR_SYSTEM));
}

}  // namespace
}  // namespace qz::test
