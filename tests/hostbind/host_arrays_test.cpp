#include "core/array.h"
#include "core/guard.h"
#include "core/string_array.h"
#include "host_support.h"

namespace qz::testing {
namespace {

class HostArrays : public ::testing::Test {
 protected:
  void SetUp() override { PX_SetThreadCore(1); }
  void TearDown() override { host.ExpectCleanBooks(); }

  const TestHost host;
};

TEST_F(HostArrays, ANewRecordHasNoHandleUntilItIsResized) {
  Array1D_struct* array = nullptr;
  ASSERT_EQ(NewArray1D(&array), QZ_OK);
  uint32_t count = 1;
  void* data = nullptr;
  EXPECT_EQ(GetArray1DSize(array, &count), QZ_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(GetArray1DPtr(array, &data), QZ_ERROR_MEMORY);

  ASSERT_EQ(ResizeArray1D(array, 4, 10), QZ_OK);
  const auto handle = static_cast<QzHostHandle>(array->data);
  EXPECT_EQ(host.SizeOf(handle), 44u) << "the host's own layout for 4-byte elements";
  EXPECT_EQ(CountOf<int32_t>(handle), 10);
  ASSERT_EQ(GetArray1DPtr(array, &data), QZ_OK);
  EXPECT_EQ(data, *handle + 4);

  // Without a host code the library sizes the block itself.
  ASSERT_EQ(ResizeArray1D(array, 12, 3), QZ_OK);
  EXPECT_EQ(host.SizeOf(handle), 12u * 3 + 8);
  EXPECT_EQ(DisposeArray1D(array), QZ_OK);
}

// The counts and sizes of each resize, against the host's block: (element size, rows, columns) in 2-D.
TEST_F(HostArrays, ResizesThatTheHostsCountsCannotHoldChangeNothing) {
  Array2D_struct* grid = nullptr;
  ASSERT_EQ(NewArray2D(&grid), QZ_OK);
  ASSERT_EQ(ResizeArray2D(grid, 4, 0, 5), QZ_OK);
  const auto handle = static_cast<QzHostHandle>(grid->data);
  EXPECT_EQ(host.SizeOf(handle), 8u);
  uint32_t rows = 9, columns = 9;
  EXPECT_EQ(GetArray2DSize(grid, &rows, &columns), QZ_OK);
  EXPECT_EQ(rows, 0u);
  EXPECT_EQ(columns, 5u);

  const struct {
    uint64_t elementSize;
    uint32_t rows, columns;
    int32_t status;
  } kCases[] = {
      {4, 2, 3, QZ_OK},
      {1, 0x80000000u, 1, QZ_ERROR_OUT_OF_MEMORY},
      {4, 0x10000, 0x10000, QZ_ERROR_OUT_OF_MEMORY},  // 16 GiB would wrap to 8 bytes in 32 bits
      {16, 0x4000, 0x4000, QZ_ERROR_OUT_OF_MEMORY},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ResizeArray2D(grid, c.elementSize, c.rows, c.columns), c.status)
        << c.rows << " x " << c.columns;
    GetArray2DSize(grid, &rows, &columns);
    EXPECT_EQ(rows, 2u);
    EXPECT_EQ(columns, 3u);
  }
  host.FailAllocation(1);
  EXPECT_EQ(ResizeArray2D(grid, 4, 4, 4), QZ_ERROR_OUT_OF_MEMORY);
  GetArray2DSize(grid, &rows, &columns);
  EXPECT_EQ(rows * columns, 6u);

  Array1D_struct* line = nullptr;
  ASSERT_EQ(NewArray1D(&line), QZ_OK);
  EXPECT_EQ(ResizeArray1D(line, 1, 0x80000000u), QZ_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(line->data, nullptr);
  EXPECT_EQ(DisposeArray1D(line), QZ_OK);
  EXPECT_EQ(DisposeArray2D(grid), QZ_OK);
}

TEST_F(HostArrays, ABoundedRecordWritesOnlyIntoTheHostsBlock) {
  const QzHostHandle block = host.NewHandle(44);
  Array1D_struct array{};
  ASSERT_EQ(PX_HandleToBoundedArray1D(&array, block), QZ_OK);
  EXPECT_EQ(array.bound, 40u);
  EXPECT_EQ(ResizeArray1D(&array, 4, 9), QZ_OK);
  EXPECT_EQ(CountOf<int32_t>(block), 9);
  EXPECT_EQ(ResizeArray1D(&array, 4, 10), QZ_ERROR_OUTPUT_ARRAY_TOO_SMALL);
  EXPECT_EQ(ResizeArray1D(&array, 4, 0x80000000u), QZ_ERROR_OUTPUT_ARRAY_TOO_SMALL);
  EXPECT_EQ(ResizeArray1D_v2(&array, 4, 8, 10), QZ_OK);
  EXPECT_EQ(CountOf<int32_t>(block), 10);
  EXPECT_EQ(host.SizeOf(block), 44u);

  // Disposal leaves the host's block, empty.
  void* slot = block;
  ASSERT_EQ(PX_ChangeToBoundedInternalForm1D(&slot), QZ_OK);
  EXPECT_EQ(DisposeArray1D(static_cast<Array1D_struct*>(slot)), QZ_OK);
  EXPECT_EQ(CountOf<int32_t>(block), 0);

  // A block shorter than its counts is no array.
  const QzHostHandle tiny = host.NewHandle(3);
  Array2D_struct grid{};
  EXPECT_EQ(PX_HandleToBoundedArray2D(&grid, tiny), QZ_ERROR_MEMORY);
  EXPECT_EQ(PX_HandleToBoundedArray1D(&array, tiny), QZ_ERROR_MEMORY);
  slot = tiny;
  EXPECT_EQ(PX_ChangeToBoundedInternalForm2D(&slot), QZ_ERROR_MEMORY);
  EXPECT_EQ(slot, tiny);
  slot = nullptr;
  EXPECT_EQ(PX_ChangeToBoundedInternalForm1D(&slot), QZ_ERROR_MEMORY);
  host.Dispose(block);
  host.Dispose(tiny);
}

TEST_F(HostArrays, HandlesBecomeRecordsAndBackAsTheModelSays) {
  const QzHostHandle preallocated = host.NewHandle(16);
  Array1D_struct bounded{};
  ASSERT_EQ(PX_HandleToBoundedArray1D(&bounded, preallocated), QZ_OK);
  const Array1D_struct unbounded = {nullptr, QZ_ARRAY_HOST_FORM, 0, QZ_ARRAY_UNBOUNDED};

  void* slot = preallocated;
  ASSERT_EQ(PX_ChangeHandleToArray1DUsing1DModel(&slot, &bounded), QZ_OK);
  EXPECT_EQ(static_cast<Array1D_struct*>(slot)->bound, 12u);
  ASSERT_EQ(ChangeToExternalForm1D(&slot), QZ_OK);
  EXPECT_EQ(slot, preallocated);

  ASSERT_EQ(PX_ChangeHandleToArray2DUsing1DModel(&slot, &unbounded), QZ_OK);
  auto* grid = static_cast<Array2D_struct*>(slot);
  EXPECT_EQ(grid->data, preallocated);
  EXPECT_EQ(ResizeArray2D(grid, 2, 3, 3), QZ_OK);
  QzHostHandle handle = nullptr;
  ASSERT_EQ(PX_GetArray2DHandle(grid, &handle), QZ_OK);
  EXPECT_EQ(handle, preallocated);
  EXPECT_EQ(host.SizeOf(handle), 8u + 18);
  EXPECT_EQ(DisposeArray2D(grid), QZ_OK) << "the record owned the handle";

  Array1D_struct empty = unbounded;
  EXPECT_EQ(PX_GetArray1DHandle(&empty, &handle), QZ_ERROR_MEMORY);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(PX_HandleToArray1D(&empty, nullptr), QZ_ERROR_MEMORY);
  EXPECT_EQ(PX_ChangeToInternalForm1D(nullptr), QZ_ERROR_MEMORY);
}

TEST_F(HostArrays, StringArraysHoldHostStringsBehindTheirCounts) {
  Array1D_struct* array = nullptr;
  ASSERT_EQ(NewArray1D(&array), QZ_OK);
  ResizeHostStringArray(*array, 3);
  const auto handle = static_cast<QzHostHandle>(array->data);
  EXPECT_EQ(host.SizeOf(handle), 8u + 3 * 8);
  SetHostStringArrayElement(*array, 1, "middle");
  QzHostHandle elements[3];
  std::memcpy(elements, *handle + 8, sizeof elements);
  EXPECT_EQ(Text(elements[0]), "");
  EXPECT_EQ(Text(elements[1]), "middle");
  EXPECT_EQ(host.Counts().liveHandles, 4u);
  ResizeHostStringArray(*array, 2);
  EXPECT_EQ(host.Counts().liveHandles, 3u);
  EXPECT_EQ(HostStringArrayElement(*array, 1), "middle");
  // More strings than a count can hold are refused, and the strings stay.
  EXPECT_EQ(StatusOf([&] { ResizeHostStringArray(*array, uint64_t{1} << 32); }),
            QZ_ERROR_CONTAINER_LIMIT_UINT32);
  uint32_t count = 0;
  EXPECT_EQ(GetArray1DSize(array, &count), QZ_OK);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(HostStringArrayElement(*array, 1), "middle");
  EXPECT_EQ(host.Counts().liveHandles, 3u);
  DisposeHostStringArray(array);
}

TEST_F(HostArrays, StringsAreCopiedSetAndDisposed) {
  QzHostHandle copy = nullptr;
  EXPECT_EQ(PX_StringCopy_v2(&copy, nullptr), QZ_OK);
  EXPECT_EQ(copy, nullptr);
  const QzHostHandle source = host.NewString("abc");
  ASSERT_EQ(PX_StringCopy_v2(&copy, source), QZ_OK);
  EXPECT_EQ(Text(copy), "abc");
  ASSERT_EQ(PX_SetString_v2(&copy, "longer text", 11), QZ_OK);
  EXPECT_EQ(Text(copy), "longer text");
  // A string set from its own bytes survives the move of its block.
  ASSERT_EQ(PX_SetString_v2(&copy, *copy + 4 + 7, 4), QZ_OK);
  EXPECT_EQ(Text(copy), "text");

  host.FailAllocation(1);
  EXPECT_EQ(PX_SetString_v2(&copy, "much longer than before", 23), QZ_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(Text(copy), "text");

  QzHostHandle fresh = nullptr;
  ASSERT_EQ(PX_InitHandle(&fresh), QZ_OK);
  EXPECT_EQ(host.SizeOf(fresh), 4u);
  EXPECT_EQ(Text(fresh), "");
  const QzHostHandle kept = fresh;
  ASSERT_EQ(PX_InitHandle(&fresh), QZ_OK);
  EXPECT_EQ(fresh, kept);

  EXPECT_EQ(PX_DisposeString(nullptr), QZ_OK);
  for (const QzHostHandle string : {copy, source, fresh}) EXPECT_EQ(PX_DisposeString(string), QZ_OK);
}

}  // namespace
}  // namespace qz::testing
