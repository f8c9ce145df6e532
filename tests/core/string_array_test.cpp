/*
 * Checks that string arrays keep, add and drop strings as they are resized. Each test works on a
 * thread of its own that selects core 0 before it makes an array, and joins that thread before it
 * ends, so the core of the main thread stays untouched.
 */
#include "core/string_array.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qzocore/qzocore.h"
#include "support/allocation.h"

namespace qz {
namespace {

std::vector<std::string> Strings(const Array1D_struct& array) {
  std::vector<std::string> strings;
  for (uint32_t i = 0; i < ArraySize(array); ++i) strings.emplace_back(HostStringArrayElement(array, i));
  return strings;
}

// The internal form; the host form is tested with the host bindings.
TEST(StringArray, ResizesKeepLeadingStringsAndAddEmptyOnes) {
  std::thread([] {
    SetThreadCore(0);
    Array1D_struct* array = nullptr;
    ASSERT_EQ(NewArray1D(&array), QZ_OK);
    ResizeHostStringArray(*array, 3);
    // Gives element i a string of i + 1 letters 'a' + i, so i = 2 stores "ccc" and a mixed-up
    // element shows in length and content.
    for (uint64_t i = 0; i < 3; ++i) SetHostStringArrayElement(*array, i, std::string(i + 1, 'a' + i));
    ResizeHostStringArray(*array, 5);
    EXPECT_EQ(Strings(*array), (std::vector<std::string>{"a", "bb", "ccc", "", ""}));
    EXPECT_EQ(SetHostStringArrayCount(*array, 5), 5u);
    EXPECT_EQ(SetHostStringArrayCount(*array, 2), 2u);
    // The result is the number of earlier strings that survive: growing from 2 to 4 gives 2.
    EXPECT_EQ(SetHostStringArrayCount(*array, 4), 2u);
    EXPECT_EQ(Strings(*array), (std::vector<std::string>{"a", "bb", "", ""}));
    ResizeHostStringArray(*array, 1);
    EXPECT_EQ(Strings(*array), (std::vector<std::string>{"a"}));
    DisposeHostStringArray(array);
    EXPECT_EQ(array, nullptr);
  }).join();
}

TEST(StringArray, AFailedResizeLeavesNoStringBehind) {
  std::thread([] {
    SetThreadCore(0);
    Array1D_struct* array = nullptr;
    ASSERT_EQ(NewArray1D(&array), QZ_OK);
    ResizeHostStringArray(*array, 2);
    SetHostStringArrayElement(*array, 0, "kept until now");
    {
      const test::FailingAllocation failing(2);
      EXPECT_THROW(ResizeHostStringArray(*array, 6), KPLIBError_enum);
      EXPECT_TRUE(failing.happened());
    }
    // A failed resize empties the array and does not restore the earlier 2 elements.
    EXPECT_EQ(ArraySize(*array), 0u);
    EXPECT_THROW(ResizeHostStringArray(*array, UINT32_MAX), KPLIBError_enum);
    DisposeHostStringArray(array);
  }).join();
}

}  // namespace
}  // namespace qz
