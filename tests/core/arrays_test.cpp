/*
 * Checks the C interface for array records, line clipping, line points, byte order and dispose
 * procedures. An array record with the bound QZ_ARRAY_UNBOUNDED owns its data, which resizing may
 * replace or release; any other bound marks a caller's buffer, which is limited and stays where it
 * is. The array tests share a fixture that disposes both of its records at the end, so a test must
 * leave them in a valid state. The dispose tests pass a log as the procedure's argument and read
 * from it what was called.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "qzocore/qzocore.h"
#include "support/allocation.h"

namespace {

// Gives each test one new record of each shape. TearDown runs even if an assertion in SetUp fails,
// though the test body is then skipped.
class Arrays : public testing::Test {
 protected:
  void SetUp() override {
    SetThreadCore(0);
    ASSERT_EQ(NewArray1D(&list), QZ_OK);
    ASSERT_EQ(NewArray2D(&table), QZ_OK);
  }
  void TearDown() override {
    EXPECT_EQ(DisposeArray1D(list), QZ_OK);
    EXPECT_EQ(DisposeArray2D(table), QZ_OK);
  }

  Array1D_struct* list = nullptr;
  Array2D_struct* table = nullptr;
};

TEST_F(Arrays, ANewRecordIsEmptyAndOwnsItsData) {
  EXPECT_EQ(list->data, nullptr);
  EXPECT_EQ(list->count, 0u);
  EXPECT_EQ(list->bound, QZ_ARRAY_UNBOUNDED);
  ASSERT_EQ(ResizeArray1D(list, 4, 10), QZ_OK);
  std::iota(static_cast<int32_t*>(list->data), static_cast<int32_t*>(list->data) + 10, 0);
  // Index 9 is the last of the ten old elements, so finding it intact shows that the copy reached
  // the end of the old 40 bytes.
  ASSERT_EQ(ResizeArray1D_v2(list, 4, 12, 20), QZ_OK);
  EXPECT_EQ(static_cast<int32_t*>(list->data)[9], 9) << "leading bytes are kept";
  // A count of zero releases the data but not the record, which can grow again afterwards.
  ASSERT_EQ(ResizeArray1D(list, 4, 0), QZ_OK);
  EXPECT_EQ(list->data, nullptr);
  ASSERT_EQ(ResizeArray1D(list, 4, 3), QZ_OK);
  EXPECT_NE(list->data, nullptr);
  uint32_t count = 0;
  EXPECT_EQ(GetArray1DSize(list, &count), QZ_OK);
  EXPECT_EQ(count, 3u);
}

TEST_F(Arrays, ImpossibleSizesAreRefusedAndChangeNothing) {
  ASSERT_EQ(ResizeArray1D(list, 2, 5), QZ_OK);
  ASSERT_EQ(ResizeArray2D(table, 2, 3, 4), QZ_OK);
  struct Case {
    int32_t status1D, status2D;
    uint64_t elementSize;
    uint32_t count;
  };
  // In the second case (2^63 - 1) * 3 wraps to 2^63 - 3 in 64 bits, so the product has to be
  // checked before it is used. In the third, 2^40 * 2^20 = 2^60 bytes fits in 64 bits and it is
  // the allocation that must fail.
  const Case cases[] = {
      {QZ_ERROR_MEMORY, QZ_ERROR_MEMORY, 1, UINT32_MAX},                    // the count of the host form
      {QZ_ERROR_OUT_OF_MEMORY, QZ_ERROR_OUT_OF_MEMORY, UINT64_MAX / 2, 3},  // bytes overflow
      {QZ_ERROR_OUT_OF_MEMORY, QZ_ERROR_OUT_OF_MEMORY, uint64_t{1} << 40, 1 << 20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResizeArray1D(list, c.elementSize, c.count), c.status1D) << c.elementSize << " " << c.count;
    EXPECT_EQ(ResizeArray1D_v2(list, c.elementSize, 0, c.count), c.status1D);
    EXPECT_EQ(ResizeArray2D(table, c.elementSize, c.count, 2), c.status2D);
    // Each refusal must leave the sizes set before the loop, so the cases do not depend on their
    // order.
    EXPECT_EQ(list->count, 5u);
    EXPECT_EQ(table->rows, 3u);
    EXPECT_EQ(table->columns, 4u);
  }
  EXPECT_EQ(ResizeArray1D(nullptr, 1, 1), QZ_ERROR_MEMORY);
}

TEST_F(Arrays, ACallersBufferIsBoundedAndNeverReleased) {
  static uint16_t buffer[10];
  // The bound of 10 counts elements, not bytes: 7 elements of 2 bytes take 14 bytes and are
  // accepted below, while 11 are refused.
  Array1D_struct wrapped = {buffer, 0, 0, 10};
  EXPECT_EQ(ResizeArray1D(&wrapped, 2, 7), QZ_OK);
  EXPECT_EQ(wrapped.data, buffer);
  EXPECT_EQ(ResizeArray1D(&wrapped, 2, 11), QZ_ERROR_MEMORY);
  EXPECT_EQ(wrapped.count, 7u);
  // Unlike an owning record, this one keeps its data pointer when the count becomes zero.
  EXPECT_EQ(ResizeArray1D(&wrapped, 2, 0), QZ_OK);
  EXPECT_EQ(DisposeArray1DBytes(&wrapped), QZ_OK);
  EXPECT_EQ(wrapped.data, buffer);

  Array2D_struct grid = {buffer, 0, 0, 10};
  EXPECT_EQ(ResizeArray2D(&grid, 1, 2, 5), QZ_OK);
  // 0x10000 * 0x10000 is 2^32, which becomes 0 in 32 bits and would pass as within the bound.
  EXPECT_EQ(ResizeArray2D(&grid, 1, 0x10000, 0x10000), QZ_ERROR_MEMORY) << "rows x columns in 64 bits";
  EXPECT_EQ(ResizeArray2D(&grid, 1, 3, 4), QZ_ERROR_MEMORY);
  EXPECT_EQ(DisposeArray2DBytes(&grid), QZ_OK);
  EXPECT_EQ(grid.data, buffer);
  EXPECT_EQ(grid.rows, 0u);
}

TEST_F(Arrays, DetachHandsTheDataOver) {
  ASSERT_EQ(ResizeArray1D(list, 8, 4), QZ_OK);
  void* data = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(Detach1D(list, &data, &count), QZ_OK);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(list->data, nullptr);
  EXPECT_EQ(list->bound, QZ_ARRAY_UNBOUNDED);
  // After a detach the caller owns the block and must dispose of it. The record is empty but still
  // usable, as the next resize shows.
  EXPECT_EQ(DisposeMemory(data), QZ_OK);
  EXPECT_EQ(ResizeArray1D(list, 8, 2), QZ_OK);

  ASSERT_EQ(ResizeArray2D(table, 4, 2, 3), QZ_OK);
  uint32_t rows = 9;
  // Without a place for the columns the rows are not reported either, so the 9 stays.
  ASSERT_EQ(Detach2D(table, &data, &rows, nullptr), QZ_OK);
  EXPECT_EQ(rows, 9u) << "rows and columns only together";
  EXPECT_EQ(DisposeMemory(data), QZ_OK);
}

TEST_F(Arrays, CloneCopiesTheElements) {
  ASSERT_EQ(ResizeArray2D(table, 8, 3, 4), QZ_OK);
  // 3 x 4 elements of 8 bytes are 96 bytes, numbered 1 to 96, so a byte that was missed or moved
  // shows up in the comparison.
  std::iota(static_cast<uint8_t*>(table->data), static_cast<uint8_t*>(table->data) + 96, 1);
  Array2D_struct* copy = nullptr;
  ASSERT_EQ(NewArray2D(&copy), QZ_OK);
  ASSERT_EQ(CloneArray2D(copy, table, 8), QZ_OK);
  EXPECT_EQ(copy->rows, 3u);
  EXPECT_EQ(copy->columns, 4u);
  EXPECT_EQ(std::memcmp(copy->data, table->data, 96), 0);
  EXPECT_EQ(CloneArray2D(copy, table, 0), QZ_ERROR_MEMORY);
  EXPECT_EQ(CloneArray1D(list, nullptr, 1), QZ_ERROR_MEMORY);
  EXPECT_EQ(DisposeArray2D(copy), QZ_OK);
}

TEST_F(Arrays, ChangingFormsMovesOwnership) {
  Array1D_struct* moved = nullptr;
  ASSERT_EQ(NewArray1D(&moved), QZ_OK);
  ASSERT_EQ(ResizeArray1D(moved, 1, 100), QZ_OK);
  void* slot = moved;
  // The slot goes in holding the record and comes out holding the record's data. The record itself
  // is gone after this, so `moved` must not be used again.
  ASSERT_EQ(ChangeToExternalForm1D(&slot), QZ_OK);
  EXPECT_EQ(DisposeMemory(slot), QZ_OK);  // the data; AddressSanitizer reports anything left

  // An address that cannot be read: the change may only overwrite the slot, never follow its old
  // value.
  slot = reinterpret_cast<void*>(0x1234);
  ASSERT_EQ(ChangeToInternalForm1D(&slot, list), QZ_OK);
  const auto* record = static_cast<Array1D_struct*>(slot);
  EXPECT_EQ(record->data, nullptr);
  EXPECT_EQ(record->bound, QZ_ARRAY_UNBOUNDED);
  // The new record is separate from `list`, which TearDown still disposes.
  EXPECT_EQ(DisposeArray1D(static_cast<Array1D_struct*>(slot)), QZ_OK);
  EXPECT_EQ(ChangeToInternalForm2D(nullptr, table), QZ_ERROR_MEMORY);
  EXPECT_EQ(ChangeToExternalForm2D(nullptr), QZ_ERROR_MEMORY);
}

TEST_F(Arrays, LackOfMemoryKeepsTheOldElements) {
  ASSERT_EQ(ResizeArray1D(list, 1, 8), QZ_OK);
  std::memset(list->data, 7, 8);
  {
    // Allocation fails only within this block, so the checks after it run normally.
    const qz::test::FailingAllocation failure(0);
    // The old block may be released only once the new one is there; otherwise the eight elements
    // would be lost here.
    EXPECT_EQ(ResizeArray1D(list, 1, 1000), QZ_ERROR_OUT_OF_MEMORY);
  }
  EXPECT_EQ(list->count, 8u);
  EXPECT_EQ(static_cast<uint8_t*>(list->data)[7], 7);
}

TEST(ClipLine, KeepsThePartInsideTheImage) {
  Image* image = nullptr;
  ASSERT_EQ(NewImage(&image, QZ_IMAGE_U8, 10, 10, 0), QZ_OK);
  struct Case {
    std::array<int32_t, 4> line, clipped;
    uint16_t visible;
  };
  // Lines are x, y of one end and then of the other, and the last pixel inside is 9. The final
  // case spans 2^32 - 1 columns, more than an int32_t difference can hold.
  const Case cases[] = {
      {{-5, 3, 20, 3}, {0, 3, 9, 3}, 1},
      {{-5, -2, -1, 8}, {-5, -2, -1, 8}, 0},  // left of the image: unchanged
      {{2, 2, 7, 5}, {2, 2, 7, 5}, 1},
      {{0, 20, 9, 11}, {0, 20, 9, 11}, 0},
      {{-10, -10, 19, 19}, {0, 0, 9, 9}, 1},
      {{5, -5, 5, 50}, {5, 0, 5, 9}, 1},
      {{INT32_MIN, 0, INT32_MAX, 0}, {0, 0, 9, 0}, 1},
  };
  for (const Case& c : cases) {
    std::array<int32_t, 4> line = c.line;
    // Starts as neither 0 nor 1, so a result that was never written is noticed.
    uint16_t visible = 7;
    ASSERT_EQ(ClipLine(image, line.data(), &visible), QZ_OK);
    EXPECT_EQ(visible, c.visible) << c.line[0] << "," << c.line[1];
    EXPECT_EQ(line, c.clipped) << c.line[0] << "," << c.line[1];
  }
  // Visible ends always lie inside.
  std::mt19937 random(5);
  // The range reaches well beyond 0 to 9 on both sides, which gives visible, partly visible and
  // invisible lines.
  std::uniform_int_distribution<int32_t> coordinate(-40, 50);
  for (int i = 0; i < 20000; ++i) {
    std::array<int32_t, 4> line;
    for (int32_t& word : line) word = coordinate(random);
    uint16_t visible = 0;
    ASSERT_EQ(ClipLine(image, line.data(), &visible), QZ_OK);
    if (!visible) continue;
    for (const int32_t word : line) ASSERT_TRUE(word >= 0 && word <= 9) << i;
  }
  EXPECT_EQ(DisposeImage(image), QZ_OK);
}

TEST(BuildBresenham, ListsThePixelsOfALine) {
  SetThreadCore(0);
  Array1D_struct* points = nullptr;
  ASSERT_EQ(NewArray1D(&points), QZ_OK);
  // Every call reuses the same record, so a shorter line after a longer one must also shrink the
  // count.
  const auto pixels = [&](std::array<int32_t, 4> line, uint32_t relative) {
    uint32_t count = 0;
    EXPECT_EQ(BuildBresenham(line.data(), relative, points, &count), QZ_OK);
    EXPECT_EQ(count, points->count);
    std::vector<std::pair<int, int>> result;
    for (uint32_t i = 0; i < count; ++i) {
      const QzPoint point = static_cast<const QzPoint*>(points->data)[i];
      result.emplace_back(point.x, point.y);
    }
    return result;
  };
  using Points = std::vector<std::pair<int, int>>;
  EXPECT_EQ(pixels({0, 0, 0, 0}, 0), (Points{{0, 0}}));
  EXPECT_EQ(pixels({0, 0, 4, 2}, 0), (Points{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}));
  // With `relative` set, the points after the first are steps from the point before: (1,1), (1,0),
  // (1,1) and (1,0) add up to (4,2).
  EXPECT_EQ(pixels({0, 0, 4, 2}, 1), (Points{{0, 0}, {1, 1}, {1, 0}, {1, 1}, {1, 0}}));
  EXPECT_EQ(pixels({3, 0, 0, -1}, 0), (Points{{3, 0}, {2, 0}, {1, -1}, {0, -1}}));

  // Point i has the minor offset floor((2 i minor + major) / (2 major)).
  for (const auto& [major, minor] : {std::pair{7, 3}, {10, 10}, {13, 1}, {100, 37}}) {
    // The longer side runs along y here, so these lines are steep, unlike those above. For 7 and
    // 3, point 2 has the offset (12 + 7) / 14 = 1.
    const Points line = pixels({0, 0, minor, major}, 0);
    ASSERT_EQ(line.size(), size_t(major + 1));
    for (int i = 0; i <= major; ++i) {
      EXPECT_EQ(line[i], std::pair(int((2 * i * minor + major) / (2 * major)), i)) << major << "/" << minor;
    }
  }
  uint32_t count = 5;
  // From INT32_MIN to INT32_MAX there are 2^32 pixels, one more than a uint32_t can count. The
  // count must come back as 0, not as the old 5.
  const int32_t huge[4] = {INT32_MIN, 0, INT32_MAX, 0};
  EXPECT_EQ(BuildBresenham(huge, 0, points, &count), QZ_ERROR_CONTAINER_LIMIT_UINT32);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(DisposeArray1D(points), QZ_OK);
}

TEST(ByteOrder, IsLittleEndianWithSwaps) {
  // These expectations hold on a little-endian host, where the little-endian form is the value
  // itself and the big-endian form is the swapped one.
  EXPECT_EQ(IsLittleEndian(), 1);
  EXPECT_EQ(GetLittleEndianLong(0x01020304), 0x01020304u);
  EXPECT_EQ(GetSwappedLong(0x04030201), 0x01020304u);
  EXPECT_EQ(GetBigEndianLong(GetSwappedLong(0xDEADBEEF)), 0xDEADBEEFu);
}

struct DisposeLog {
  std::vector<std::pair<void*, void*>> calls;
  // The argument is the log itself. 42 is returned so that a test can tell the procedure's own
  // result from QZ_OK.
  static int32_t Record(void* object, void* argument) {
    static_cast<DisposeLog*>(argument)->calls.emplace_back(object, argument);
    return 42;
  }
};

TEST(DisposeObject, CallsARegisteredProcedureOnce) {
  DisposeLog log;
  void* block = nullptr;
  ASSERT_EQ(AllocateMemory(&block, 10), QZ_OK);
  EXPECT_EQ(FindDisposeProc(block), nullptr);
  ASSERT_EQ(RegisterDisposeProc(block, &log, DisposeLog::Record), QZ_OK);
  EXPECT_EQ(FindDisposeProc(block), &DisposeLog::Record);
  // The procedure runs in place of the release and its registration is used up. Record does not
  // free the block, so the second DisposeObject still has a block to free.
  EXPECT_EQ(DisposeObject(block), 42);
  EXPECT_EQ(log.calls, (std::vector<std::pair<void*, void*>>{{block, &log}}));
  EXPECT_EQ(DisposeObject(block), QZ_OK) << "freed as a block the second time";
  EXPECT_EQ(FindDisposeProc(nullptr), nullptr);
  EXPECT_EQ(DisposeObject(nullptr), QZ_OK);
}

TEST(DisposeObjectThreads, RegistrationsAndDisposalsDoNotMix) {
  constexpr int kThreads = 8;
  constexpr int kObjects = 200;
  std::vector<DisposeLog> logs(kThreads);
  // The addresses of these integers serve as the objects. The vectors have their full size before
  // any thread starts, so no address moves, and each thread writes only to its own log.
  std::vector<std::vector<int>> objects(kThreads, std::vector<int>(kObjects));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int& object : objects[t]) {
        ASSERT_EQ(RegisterDisposeProc(&object, &logs[t], DisposeLog::Record), QZ_OK);
        ASSERT_EQ(DisposeObject(&object), 42);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(logs[t].calls.size(), size_t(kObjects));
    // Each thread disposes its objects in order, so its log must list them in that order, with
    // none from another thread.
    for (int i = 0; i < kObjects; ++i) EXPECT_EQ(logs[t].calls[i].first, &objects[t][i]);
  }
}

}  // namespace
