#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "core/guard.h"

namespace qz {
namespace {

TEST(ExportGuard, MapsWhatIsThrownToAStatus) {
  EXPECT_EQ(StatusOf([] {}), QZ_OK);
  EXPECT_EQ(StatusOf([] { return static_cast<int32_t>(QZ_ERROR_NOT_AN_IMAGE); }), QZ_ERROR_NOT_AN_IMAGE);
  EXPECT_EQ(StatusOf([] { throw QZ_ERROR_INVALID_ROI; }), QZ_ERROR_INVALID_ROI);
  EXPECT_EQ(StatusOf([] { throw std::bad_alloc(); }), QZ_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(StatusOf([] { std::string().reserve(std::string().max_size() + 1); }), QZ_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(StatusOf([] { throw std::runtime_error("anything else"); }), QZ_ERROR_SYSTEM);
  EXPECT_EQ(StatusOf([] { throw 7; }), QZ_ERROR_SYSTEM);
}

TEST(ExportGuard, AFailedLoadRefusesEveryExport) {
  attachFailed = true;
  bool ran = false;
  EXPECT_EQ(Guarded([&] { ran = true; }), QZ_ERROR_NOT_INITIALIZED);
  attachFailed = false;
  EXPECT_FALSE(ran);
  EXPECT_EQ(GuardedOr(-1, [] { return 5; }), 5);
  EXPECT_EQ(GuardedOr(-1, []() -> int { throw QZ_ERROR_SYSTEM; }), -1);
}

}  // namespace
}  // namespace qz
