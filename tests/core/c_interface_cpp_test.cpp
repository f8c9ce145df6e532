/*
 * Runs the image checks of a C function and shows its failure text.
 */
#include <gtest/gtest.h>

#include <cstddef>

extern "C" int RunImagesFromC(char* failure, size_t failureSize);

TEST(CInterface, MakesLocksCopiesAndDisposesImagesOfEveryType) {
  char failure[256] = "";
  EXPECT_EQ(RunImagesFromC(failure, sizeof failure), 0) << failure;
}
