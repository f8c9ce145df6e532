/*
 * Checks an image library's helper functions through a test host that keeps books of handles,
 * sessions and references. The Helpers fixture gives its tests a fresh image, seen both as the
 * host's value and as the library's own record, and has the books checked at the end. Much of it
 * turns on marks: a marked buffer cannot be rebuilt, and it outlives its image until the last mark
 * goes. In HostReferences, Make rebuilds and fills the image and asks for a view, which marks the
 * buffer; Release takes the mark off, so it must come before the next Make.
 */
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "host_support.h"

namespace qz::testing {
namespace {

class Helpers : public ::testing::Test {
 protected:
  void SetUp() override {
    PX_SetThreadCore(1);
    Cluster cluster;
    PX_Create(nullptr, 2, QZ_IMAGE_U8, 6, 5, 0, &value, &cluster);
    ASSERT_EQ(PX_PXDTToKPImage(&value, &image), QZ_OK);
  }
  // The host's end of program has to come first, as it closes what the test left open; only then
  // can the books balance.
  void TearDown() override {
    host.EndProgram();
    host.ExpectCleanBooks(1);
  }

  uint32_t Marks() {
    // Starts at 99 so that a call which reports success but writes nothing is not taken for a
    // count of 0.
    uint32_t count = 99;
    EXPECT_EQ(Gen_GetExternalCount(&value, &count), QZ_OK);
    return count;
  }

  // Declared first, so it is built before the other members and destroyed after them.
  const TestHost host;
  QzHostImage value{};
  Image* image = nullptr;
};

TEST(ImageTypeText, NamesEveryTypeAndNothingElse) {
  const char* kTexts[] = {"8 bits", "RGB (U64)", "16 bits (U16)", "Unknown", "Unknown"};
  // 0, 6 and 7 have names; 8 and -1 lie just outside the range on either side and must give the
  // fallback text.
  const int32_t kTypes[] = {0, 6, 7, 8, -1};
  for (size_t i = 0; i < std::size(kTypes); ++i) EXPECT_STREQ(Gen_ImageTypeToText(kTypes[i]), kTexts[i]);
}

TEST_F(Helpers, AMarkedBufferStaysUntilItsLastMarkGoes) {
  uint64_t address = 0;
  ASSERT_EQ(Gen_MarkExternalBuffer(&value, 1, &address), QZ_OK);
  EXPECT_EQ(address, reinterpret_cast<uintptr_t>(image->buffer));
  EXPECT_EQ(Marks(), 1u);
  Cluster refused;
  PX_ReconstructImage(&value, QZ_IMAGE_U8, 9, 9, 0, 0, &refused);
  EXPECT_NE(refused.code, QZ_OK) << "a marked buffer cannot be replaced";
  // The error's source is a host handle that the test now owns. Left alone, it would still be in
  // the host's books at TearDown.
  host.Dispose(refused.QzErrorCluster::source);
  ASSERT_EQ(Gen_MarkExternalBuffer(&value, 0, &address), QZ_OK);
  EXPECT_EQ(Marks(), 0u);

  // Marked, then disposed: the caller's address releases the buffer (a leak checker sees the rest).
  ASSERT_EQ(Gen_MarkExternalBuffer(&value, 1, &address), QZ_OK);
  Cluster cluster;
  PX_Dispose(&value, 0, &cluster);
  uint64_t untouched = 0;
  // A disposed image takes no new mark, and the output keeps its 0. Taking a mark off, as the next
  // call does, still works because it goes by the address saved before the disposal.
  EXPECT_EQ(Gen_MarkExternalBuffer(&value, 1, &untouched), QZ_ERROR_NOT_AN_IMAGE);
  EXPECT_EQ(untouched, 0u);
  EXPECT_EQ(Gen_MarkExternalBuffer(&value, 0, &address), QZ_OK);
  EXPECT_EQ(Gen_MarkExternalBuffer(nullptr, 0, &address), QZ_ERROR_NULL_POINTER);
}

// Whether the library gives back a block of its own, while a test watches. A block begins 16 bytes after
// what the allocator gave.
std::atomic<void*> watchedBlock{nullptr};
std::atomic<bool> watchedBlockFreed{false};

// Puts a watching free function into the library's allocator for as long as the object lives. The
// lambda captures nothing and reports through the two globals above, so only one watch can be in
// use at a time.
struct WatchFrees {
  explicit WatchFrees(uint64_t block) {
    // The free function is handed the allocator's address, not the block's: for a block at 0x1010
    // the watch waits for 0x1000. Both globals are set before the hooks go in, so no release is
    // judged against old values.
    watchedBlock = reinterpret_cast<uint8_t*>(block) - 16;
    watchedBlockFreed = false;
    InstallAllocatorHooks({std::malloc, std::realloc, [](void* released) {
                             if (released == watchedBlock) watchedBlockFreed = true;
                             std::free(released);
                           }});
  }
  ~WatchFrees() { InstallAllocatorHooks({std::malloc, std::realloc, std::free}); }
};

// For an image that is gone only the address counts: neither the pointer of the disposed image nor a record
// whose `buffer` says otherwise is read.
TEST_F(Helpers, TheCFormReleasesTheBufferOfAGoneImageByItsAddress) {
  uint64_t address = 0;
  ASSERT_EQ(Gen_MarkExternalBufferTXR(image, 1, &address), QZ_OK);
  // Starts at 1, so the 0 expected below must come from the library: the C form leaves the thread
  // on core 0. That is why the test sets core 1 again before it goes back to the PX calls.
  uint32_t core = 1;
  GetThreadCore(&core);
  EXPECT_EQ(core, 0u);
  // The second mark on the same buffer, so two releases are needed below before the block is given
  // back.
  ASSERT_EQ(Gen_MarkExternalBufferTXR(image, 1, &address), QZ_OK);
  PX_SetThreadCore(1);
  Cluster cluster;
  PX_Dispose(&value, 0, &cluster);

  // Begins after the disposal, so what it sees comes from the two releases alone.
  const WatchFrees watch(address);
  EXPECT_EQ(Gen_MarkExternalBufferTXR(image, 0, &address), QZ_OK);
  EXPECT_FALSE(watchedBlockFreed) << "one mark is left";
  Image record{};
  EXPECT_EQ(Gen_MarkExternalBufferTXR(&record, 0, &address), QZ_OK);
  EXPECT_TRUE(watchedBlockFreed);
  PX_SetThreadCore(1);
}

TEST_F(Helpers, ReconstructingAndMarkingKeepsANegativeBorderAndRefusesTwice) {
  uint64_t address = 0;
  uint32_t lineWidth = 0;
  ASSERT_EQ(
      Gen_ReconstructImageAndMarkAsExternal2(&value, QZ_IMAGE_U16, 8, 3, -1, 0, 12, 0, &address, &lineWidth),
      QZ_OK);
  // The -1 is not stored as a border. The image comes out with 2, the number that SetUp passed to
  // PX_Create.
  EXPECT_EQ(image->border, 2);
  EXPECT_EQ(image->pixelType, QZ_IMAGE_U16);
  void* origin = nullptr;
  GetImagePixel(image, 0, 0, &origin);
  // This call reports the address of pixel (0, 0), which lies inside the border, whereas
  // Gen_MarkExternalBuffer reports the start of the buffer.
  EXPECT_EQ(address, reinterpret_cast<uintptr_t>(origin));
  EXPECT_EQ(lineWidth, static_cast<uint32_t>(image->lineWidth));
  uint32_t depth = 0;
  GetBitDepth(image, &depth);
  EXPECT_EQ(depth, 12u);
  EXPECT_EQ(Marks(), 1u);
  EXPECT_NE(Gen_ReconstructImageAndMarkAsExternal(&value, QZ_IMAGE_U8, 4, 4, 0, 0, 8, &address, &lineWidth),
            QZ_OK);
  uint64_t buffer = 0;
  // While the image is alive the release finds the buffer through it, so an address of 0 is enough
  // here.
  EXPECT_EQ(Gen_MarkExternalBuffer(&value, 0, &buffer), QZ_OK);
  EXPECT_EQ(
      Gen_ReconstructImageAndMarkAsExternal2TXR(image, QZ_IMAGE_U8, 4, 4, 0, 0, 8, 0, nullptr, &lineWidth),
      QZ_ERROR_NULL_POINTER);
  PX_SetThreadCore(1);
  // The call above reported a null pointer for the address but had already marked the buffer. This
  // release takes that mark off again, so the buffer does not outlast the image.
  EXPECT_EQ(Gen_MarkExternalBuffer(&value, 0, &buffer), QZ_OK) << "the C form left one mark";
}

TEST_F(Helpers, ARandomImageHasASizeWithinTheGivenOneAndRandomPixels) {
  for (int round = 0; round < 20; ++round) {
    // The three values go in as limits and come back as what was chosen. The first round gives a
    // height of 0, which must be accepted too, and a border of -1 leaves the choice to the
    // library, from 0 to 99.
    int32_t width = 100, height = round == 0 ? 0 : 3, border = -1;
    Cluster cluster;
    D273(&value, &width, &height, &border, 0, &cluster);
    ASSERT_EQ(cluster.code, QZ_OK);
    EXPECT_GE(width, 1);
    EXPECT_LE(width, 100);
    EXPECT_LE(height, 3);
    EXPECT_EQ(image->width, width);
    EXPECT_EQ(image->height, height);
    EXPECT_GE(border, 0);
    EXPECT_LT(border, 100);
    EXPECT_EQ(image->border, border);
  }
  for (const ImageType type : {QZ_IMAGE_RGB32, QZ_IMAGE_RGBU64}) {
    Cluster cluster;
    PX_ReconstructImage(&value, type, 8, 8, 0, 0, &cluster);
    // With 1 as the fifth argument the width stays at the 8 given, so the loop below can read all
    // eight pixels of the last row.
    int32_t width = 8, height = 8, border = 0;
    D273(&value, &width, &height, &border, 1, &cluster);
    ASSERT_EQ(cluster.code, QZ_OK);
    EXPECT_EQ(image->width, 8);
    for (int x = 0; x < 8; ++x) {
      void* pixel = nullptr;
      GetImagePixel(image, x, 7, &pixel);
      const auto* bytes = static_cast<const uint8_t*>(pixel);
      // The fourth channel is one byte at offset 3 in RGB32 and two bytes at offsets 6 and 7 in
      // RGBU64. Joining those two with OR gives 0 only if both are 0.
      EXPECT_EQ(type == QZ_IMAGE_RGB32 ? bytes[3] : bytes[6] | bytes[7], 0) << "the fourth channel stays 0";
    }
  }
}

// The host's reference record, as the library fills it.
struct Reference {
  // The record is copied in here byte by byte, so the order and widths of these fields must stay
  // as the library writes them.
  void* release;
  uint32_t dimensions;
  uint8_t* start;
  // For two and three dimensions the first field counts rows and rowStep leads from row to row.
  // For one dimension it counts elements and rowStep leads from element to element. Steps are in
  // bytes.
  uint64_t rowsOrElements, rowStep, rowLength, columnStep, elementsPerPixel, elementStep;
};

class HostReferences : public Helpers {
 protected:
  struct Result {
    int32_t code;
    Reference reference;
    // Elements per row, left border, image, right border and padding, where the first is the sum
    // of the rest. With a border of 3 a 640 wide image gives 646 = 3 + 640 + 3 + 0.
    std::array<uint32_t, 5> layout;
  };

  Result Make(ImageType type, int32_t width, int32_t height, int32_t border, uint32_t kind,
              uint32_t dimensions, bool withBorder = false, std::array<uint32_t, 2> steps = {1, 1},
              QzHostHandle rect = nullptr) {
    // One cluster goes through both library calls, so a refused rebuild comes back as the result's
    // code although the view is still asked for.
    Cluster cluster;
    PX_ReconstructImage(&value, type, width, height, border, 0, &cluster);
    // Covers the border too, through negative coordinates. Neighbouring columns differ by 7, rows
    // by 13 and bytes by 1, so a view that is off by one pixel shows. Byte 3 of pixel (1, 2) is 7
    // + 26 + 3 = 36.
    for (int y = -border; y < height + border; ++y) {
      for (int x = -border; x < width + border; ++x) {
        void* pixel = nullptr;
        GetImagePixel(image, x, y, &pixel);
        uint32_t size = 0;
        ImageBytesPerPixel(image, &size);
        for (uint32_t i = 0; i < size; ++i)
          static_cast<uint8_t*>(pixel)[i] = static_cast<uint8_t>(x * 7 + y * 13 + i);
      }
    }
    uint32_t id = 0;
    Result result{};
    // The kind goes in the upper 16 bits and the number of dimensions in the lower: kind 1 with
    // three dimensions is 0x10003.
    PX_ImageToHBKT(&value, rect, withBorder, steps.data(), kind << 16 | dimensions, &id, result.layout.data(),
                   &cluster);
    result.code = cluster.code;
    if (cluster.QzErrorCluster::source) host.Dispose(cluster.QzErrorCluster::source);
    if (result.code == QZ_OK) {
      // A record exists only after success. It is copied because Release frees it while the test
      // may still need the numbers.
      void* record = host.Find<void*(uint32_t)>("TestHost_Reference")(id);
      std::memcpy(&result.reference, record, sizeof result.reference);
    }
    return result;
  }

  void Release() { host.Find<void()>("TestHost_ReleaseReferences")(); }
};

TEST_F(HostReferences, ViewsCoverTheImageAsTheFormatAsks) {
  const Result plain = Make(QZ_IMAGE_U8, 640, 480, 3, 0, 2);
  ASSERT_EQ(plain.code, QZ_OK);
  const auto L = static_cast<uint32_t>(image->lineWidth);
  void* origin = nullptr;
  GetImagePixel(image, 0, 0, &origin);
  // Taken once for the first three views. They ask for the same type, size and border, and the
  // checks rely on the buffer staying where it is between rebuilds.
  const auto* pixel00 = static_cast<uint8_t*>(origin);
  EXPECT_EQ(plain.layout, (std::array<uint32_t, 5>{640, 0, 640, 0, 0}));
  EXPECT_EQ(plain.reference.dimensions, 2u);
  EXPECT_EQ(plain.reference.start, pixel00);
  EXPECT_EQ(plain.reference.rowsOrElements, 480u);
  EXPECT_EQ(plain.reference.rowStep, L);
  EXPECT_EQ(plain.reference.columnStep, 1u);
  Release();

  const Result bordered = Make(QZ_IMAGE_U8, 640, 480, 3, 0, 2, true);
  // Three rows up and three pixels to the left, at one byte per pixel. The rows grow likewise, 480
  // + 2 * 3 = 486.
  EXPECT_EQ(bordered.reference.start, pixel00 - (3 * L + 3));
  EXPECT_EQ(bordered.layout, (std::array<uint32_t, 5>{646, 3, 640, 3, 0}));
  EXPECT_EQ(bordered.reference.rowsOrElements, 486u);
  Release();

  const Result lines = Make(QZ_IMAGE_U8, 640, 480, 3, 0, 1);
  // A view of one dimension runs over whole lines, so it takes in the side borders and the L - 646
  // padding bytes even when no border is asked for. It starts 3 bytes before pixel (0, 0), still
  // in row 0.
  EXPECT_EQ(lines.layout, (std::array<uint32_t, 5>{L, 3, 640, 3, L - 646}));
  EXPECT_EQ(lines.reference.rowsOrElements, 480u * L);
  EXPECT_EQ(lines.reference.start, pixel00 - 3);
  Release();

  const Result channels = Make(QZ_IMAGE_RGB32, 8, 4, 0, 0, 3);
  EXPECT_EQ(channels.reference.elementsPerPixel, 4u);
  EXPECT_EQ(channels.reference.columnStep, 4u);
  EXPECT_EQ(channels.reference.elementStep, 1u);
  Release();
  EXPECT_EQ(Marks(), 0u);
}

TEST_F(HostReferences, RefuseWhatTheImageCannotBeViewedAs) {
  // The image is 8 by 4, so a step of 3 divides neither side. With one dimension a row step of 2
  // is refused although 4 can be divided by it, as the elements must follow each other without a
  // gap.
  const struct {
    ImageType type;
    uint32_t kind, dimensions;
    std::array<uint32_t, 2> steps;
    int32_t code;
  } kCases[] = {
      {QZ_IMAGE_U8, 3, 3, {1, 1}, QZ_ERROR_UNSUPPORTED_REFERENCE_DATA_TYPE},
      {QZ_IMAGE_U8, 7, 1, {1, 1}, QZ_ERROR_UNSUPPORTED_REFERENCE_DATA_TYPE},
      {QZ_IMAGE_U8, 0, 0, {1, 1}, QZ_ERROR_UNSUPPORTED_REFERENCE_DATA_TYPE},
      {QZ_IMAGE_RGB32, 0, 2, {2, 1}, QZ_ERROR_INCOMPATIBLE_REFERENCE_DATA_TYPE},
      {QZ_IMAGE_U8, 0, 2, {0, 1}, QZ_ERROR_INVALID_X_STEP},
      {QZ_IMAGE_U8, 0, 2, {3, 1}, QZ_ERROR_INVALID_X_STEP},
      {QZ_IMAGE_U8, 0, 2, {1, 3}, QZ_ERROR_INVALID_Y_STEP},
      {QZ_IMAGE_U8, 0, 1, {1, 2}, QZ_ERROR_INVALID_Y_STEP},
      {QZ_IMAGE_U16, 0, 3, {1, 1}, QZ_OK},
      {QZ_IMAGE_U16, 1, 3, {1, 1}, QZ_ERROR_INCOMPATIBLE_REFERENCE_DATA_TYPE},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Make(c.type, 8, 4, 0, c.kind, c.dimensions, false, c.steps).code, c.code)
        << c.kind << "/" << c.dimensions << " steps " << c.steps[0] << "," << c.steps[1];
    Release();
  }

  // Room for five int32 values: the first record writes three of them, the second all five.
  QzHostHandle narrow = host.NewHandle(20);
  const int32_t two[3] = {2, 1, 0};
  std::memcpy(*narrow, two, sizeof two);
  EXPECT_EQ(Make(QZ_IMAGE_U8, 8, 4, 0, 0, 1, false, {1, 1}, narrow).code, QZ_ERROR_INVALID_RECTANGLE_WIDTH);
  // Without a height that comes first, narrow or not.
  const int32_t flat[5] = {4, 0, 2, 4, 2};
  std::memcpy(*narrow, flat, sizeof flat);
  EXPECT_EQ(Make(QZ_IMAGE_U8, 8, 4, 0, 0, 1, false, {1, 1}, narrow).code, QZ_ERROR_INVALID_RECTANGLE_HEIGHT);
  host.Dispose(narrow);
  EXPECT_EQ(Marks(), 0u);
}

// Walks each view by its own strides and finds the pixels of the image.
TEST_F(HostReferences, EveryElementOfAViewIsTheImagesPixel) {
  const struct {
    ImageType type;
    uint32_t kind, dimensions;
    bool withBorder;
    std::array<uint32_t, 2> steps;
  } kCases[] = {
      {QZ_IMAGE_U8, 0, 2, false, {2, 2}},    {QZ_IMAGE_U8, 0, 2, true, {1, 1}},
      {QZ_IMAGE_I16, 1, 2, true, {2, 1}},    {QZ_IMAGE_RGB32, 0, 3, true, {2, 2}},
      {QZ_IMAGE_RGB32, 3, 2, false, {2, 1}}, {QZ_IMAGE_RGBU64, 1, 3, false, {1, 2}},
      {QZ_IMAGE_U8, 0, 1, true, {2, 1}},
  };
  for (const auto& c : kCases) {
    const int32_t border = 2;
    const Result made = Make(c.type, 8, 4, border, c.kind, c.dimensions, c.withBorder, c.steps);
    ASSERT_EQ(made.code, QZ_OK) << c.type << "/" << c.kind << "/" << c.dimensions;
    const Reference& r = made.reference;
    uint32_t pixelSize = 0;
    ImageBytesPerPixel(image, &pixelSize);
    // Views of one dimension begin at the left border whether or not the border was asked for; the
    // others do so only on request.
    const int32_t first = c.withBorder || c.dimensions == 1 ? -border : 0;
    const int64_t rows = c.dimensions == 1 ? r.rowsOrElements / made.layout[0] : r.rowsOrElements;
    for (int64_t row = 0; row < rows; ++row) {
      const int32_t y = (c.withBorder ? -border : 0) + static_cast<int32_t>(row * c.steps[1]);
      const uint64_t rowStep = c.dimensions == 1 ? uint64_t{made.layout[0]} * r.rowStep : r.rowStep;
      const uint64_t pixelStep =
          c.dimensions == 3 ? r.columnStep : (c.dimensions == 1 ? r.rowStep : r.columnStep);
      // Counts the image and both side borders but not the padding, which belongs to no pixel.
      for (uint32_t column = 0; column < made.layout[2] + 2 * made.layout[1]; ++column) {
        const uint8_t* element = r.start + row * rowStep + column * pixelStep;
        // In elements for one and two dimensions, in pixels for three.
        const uint64_t byte = c.dimensions == 3 ? 0 : (column * (pixelStep / c.steps[0])) % pixelSize;
        const int64_t pixelColumn =
            c.dimensions == 3 ? column : column * (pixelStep / c.steps[0]) / pixelSize;
        // With a column step of 4 bytes, an x step of 2 and 2-byte pixels, an element takes 4 / 2
        // = 2 bytes. Column 3 is then byte 6 % 2 = 0 of pixel column 6 / 2 = 3, and from a first
        // of -2 that is x = 4.
        const int32_t x = first + static_cast<int32_t>(pixelColumn * c.steps[0]);
        void* pixel = nullptr;
        ASSERT_EQ(GetImagePixel(image, x, y, &pixel), QZ_OK) << x << "," << y;
        EXPECT_EQ(*element, static_cast<uint8_t*>(pixel)[byte])
            << "type " << c.type << " at " << x << "," << y;
      }
    }
    Release();
  }
}

TEST_F(HostReferences, ReleasingAfterTheImageIsGoneFreesItsBuffer) {
  ASSERT_EQ(Make(QZ_IMAGE_U8, 8, 4, 0, 0, 2).code, QZ_OK);
  // Even the same type and size are refused while the first view holds its mark, and the refused
  // attempt adds no mark of its own.
  ASSERT_EQ(Make(QZ_IMAGE_U8, 8, 4, 0, 0, 2).code, QZ_ERROR_CANNOT_RESIZE_ACQUISITION_BUFFER)
      << "a marked buffer cannot be rebuilt";
  EXPECT_EQ(Marks(), 1u);
  Cluster cluster;
  PX_Dispose(&value, 0, &cluster);
  // The image is already gone, so the release has only what the reference's record holds to find
  // the buffer by.
  Release();
  EXPECT_EQ(host.Counts().references, 0u);
}

}  // namespace
}  // namespace qz::testing
