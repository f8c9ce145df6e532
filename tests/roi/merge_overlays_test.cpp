/*
 * Merges overlays into destination images and compares the pixels with results built another way.
 * A typical test makes a source, adds shape, bitmap or text items to its overlay object, runs
 * MergeOverlays, and checks the outcome against the plain pixels with the same lines drawn by
 * DrawFlatShape. Palettes and group name lists are held by small owning wrappers, which must
 * outlive the calls that receive their raw pointers. Later tests reuse images from earlier steps,
 * so the order of the merges within a test matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/array.h"
#include "core/string_array.h"
#include "roi/overlay/bitmap_item.h"
#include "roi/overlay/overlay_extra_info.h"
#include "roi/overlay/shape_item.h"
#include "roi/overlay/text_item.h"
#include "support/allocation.h"
#include "support/images.h"

namespace qz {
namespace {

using test::TestImage;

constexpr uint32_t kGrey = 0x808080;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;

// The result is built from a pointer to the string's own bytes, with the length given separately.
// Callers build it inside the AddItemToGroup call, so that even a temporary string made from a
// literal lives until that call returns.
GroupName Name(const std::string& name) {
  return {reinterpret_cast<const uint8_t*>(name.data()), name.size()};
}

// A vertical line in column `x`.
void AddLine(Image& image, const std::string& group, int32_t x, uint32_t color) {
  ShapeStyle style;
  style.color = color;
  // The line runs from (x, 0) to (x, 3), the full height of a four-row image. In the two-row image
  // of the palette test its lower end lies below the last row.
  const double values[] = {static_cast<double>(x), 0, static_cast<double>(x), 3};
  GetOrCreateImOverlayExtraInfo(image)->AddItemToGroup(
      Name(group), std::make_unique<OverlayShapeItem>(QZ_SHAPE_LINE, std::span(values), style));
}

// The source's pixels in `type`, with the lines drawn in as the pixel kernels draw them.
TestImage Expected(const Image* source, ImageType type,
                   const std::vector<std::pair<int32_t, uint32_t>>& lines) {
  // Gets its pixels without MergeOverlays, by a plain conversion followed by direct drawing, so it
  // can serve as an independent reference. Lines are drawn in list order.
  TestImage expected(type);
  EXPECT_EQ(Convert(source, expected), QZ_OK);
  for (const auto& [x, color] : lines) {
    const int32_t values[] = {x, 0, x, 3};
    EXPECT_EQ(DrawFlatShape(expected, QZ_SHAPE_LINE, values, 4, 0, color), QZ_OK);
  }
  return expected;
}

struct Palette {
  OwnedArray1D array;
};

Palette IntegerPalette(uint32_t count, uint32_t (*entry)(uint32_t)) {
  Palette palette;
  // An array of zero entries is still a real array and not a null pointer, a difference the cases
  // below depend on.
  const auto values = ResizeArrayOf<uint32_t>(*palette.array, count);
  for (uint32_t i = 0; i < count; ++i) values[i] = entry(i);
  return palette;
}

// The same grey ramp in the other palette layout, which callers select with format 1. The three
// bytes of an entry are equal, so their order has no effect here.
Palette GreyValuePalette() {
  Palette palette;
  const auto values = ResizeArrayOf<ColorValue>(*palette.array, 256);
  for (uint32_t i = 0; i < 256; ++i) values[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
  return palette;
}

// Multiplying by 0x010101 repeats the level in the three low bytes: 0x7F gives 0xFF7F7F7F. No
// carry occurs for i up to 255. The top byte is set on purpose, since merged pixels must come out
// with it cleared.
uint32_t GreyEntry(uint32_t i) { return 0xFF000000 | i * 0x010101; }

TEST(MergeOverlays, KeepsGreyImagesGreyOnlyWhenNothingNeedsColour) {
  struct Case {
    const char* what;
    ImageType sourceType;
    uint32_t lineColor;  // 0: no overlays
    int32_t keepGrey;
    const Palette* palette;
    uint32_t paletteFormat;
    ImageType result;
  };
  // The cases keep pointers to these palettes, so they have to live as long as the table.
  const Palette identity = IntegerPalette(256, GreyEntry);
  const Palette shortIdentity = IntegerPalette(255, GreyEntry);
  const Palette greyValues = GreyValuePalette();
  const Palette none = IntegerPalette(0, GreyEntry);
  // The result stays 8-bit only when the source is 8-bit, has overlays, all of them grey, keepGrey
  // is set, and the palette is either absent or a full 256-entry grey identity. The other rows
  // each break one of these conditions; 255 entries or none are enough to force RGB32.
  const Case cases[] = {
      {"grey shapes", QZ_IMAGE_U8, kGrey, 1, nullptr, 0, QZ_IMAGE_U8},
      {"grey shapes, not kept grey", QZ_IMAGE_U8, kGrey, 0, nullptr, 0, QZ_IMAGE_RGB32},
      {"no overlays", QZ_IMAGE_U8, 0, 1, nullptr, 0, QZ_IMAGE_RGB32},
      {"a coloured shape", QZ_IMAGE_U8, kRed, 1, nullptr, 0, QZ_IMAGE_RGB32},
      {"grey identity of integers", QZ_IMAGE_U8, kGrey, 1, &identity, 0, QZ_IMAGE_U8},
      {"grey identity of colour values", QZ_IMAGE_U8, kGrey, 1, &greyValues, 1, QZ_IMAGE_U8},
      {"identity of 255 entries", QZ_IMAGE_U8, kGrey, 1, &shortIdentity, 0, QZ_IMAGE_RGB32},
      {"palette without entries", QZ_IMAGE_U8, kGrey, 1, &none, 0, QZ_IMAGE_RGB32},
      {"colour image, palette without entries", QZ_IMAGE_RGB32, kRed, 1, &none, 0, QZ_IMAGE_RGB32},
  };
  for (const Case& c : cases) {
    const TestImage source(c.sourceType, 5, 4, 0, 7);
    if (c.lineColor != 0) AddLine(*source, "a", 2, c.lineColor);
    // Starts with a different type, size and border, so the merge has to reshape the destination
    // and cannot pass by leaving it as it was.
    const TestImage destination(QZ_IMAGE_SGL, 9, 9, 2);
    ASSERT_EQ(MergeOverlays(source, destination, c.palette ? c.palette->array.get() : nullptr,
                            c.paletteFormat, c.keepGrey, nullptr),
              QZ_OK)
        << c.what;
    EXPECT_EQ(destination->pixelType, c.result) << c.what;
    std::vector<std::pair<int32_t, uint32_t>> lines;
    if (c.lineColor != 0) lines.emplace_back(2, c.lineColor);
    // A palette of grey levels changes no pixel.
    TestImage expected = Expected(source, c.result, lines);
    // Pixels looked up in a palette have a zero fourth byte, while Convert may set another value.
    // In this table only the 255-entry palette gets here: the full identities stay 8-bit and the
    // empty palette is not applied.
    if (c.result == QZ_IMAGE_RGB32 && c.palette && c.sourceType == QZ_IMAGE_U8 &&
        ArraySize(*c.palette->array) > 0) {
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) expected.at<PixelRGB32>(x, y).alpha = 0;
      }
    }
    EXPECT_TRUE(test::SamePixels(destination, expected)) << c.what;
  }

  // A bitmap always needs colour, even one of grey pixels.
  const TestImage source(QZ_IMAGE_U8, 5, 4);
  // One row of two pixels placed at (1, 1) covers x = 1 and x = 2, so the check at (2, 1) reads
  // the second bitmap pixel.
  const uint32_t greyPixels[2] = {kGrey, kGrey};
  GetOrCreateImOverlayExtraInfo(*source)->AddItemToGroup(
      Name("a"), std::make_unique<OverlayBitmapItem>(1, 1, std::span(greyPixels), 1, 2));
  const TestImage destination(QZ_IMAGE_U8);
  ASSERT_EQ(MergeOverlays(source, destination, nullptr, 0, 1, nullptr), QZ_OK);
  EXPECT_EQ(destination->pixelType, QZ_IMAGE_RGB32);
  EXPECT_EQ(destination.at<PixelRGB32>(2, 1), (PixelRGB32{0x80, 0x80, 0x80, 0}));
}

TEST(MergeOverlays, MapsGreyLevelsThroughAPaletteWithTheFourthBytesCleared) {
  // The green line covers the middle column, levels 1 and 254, so the palette is checked only in
  // columns 0 and 2, which include both ends of the range.
  const TestImage source = test::ImageOf<PixelU8>({{0, 1, 2}, {200, 254, 255}});
  AddLine(*source, "a", 1, kGreen);
  // The top byte 0xAB must not reach the image: level 200 maps to 0xAB000037 and is expected as
  // {55, 0, 0, 0}.
  const Palette integers = IntegerPalette(256, [](uint32_t i) { return 0xAB000000 | (255 - i); });
  Palette values;
  const auto entries = ResizeArrayOf<ColorValue>(*values.array, 256);
  // The first member of an entry ends up in the third byte of a PixelRGB32, and the last in the
  // first: level 200 gives {55, 0, 200, 0}.
  for (uint32_t i = 0; i < 256; ++i) entries[i] = {uint8_t(i), 0, uint8_t(255 - i)};

  for (uint32_t format : {0u, 1u}) {
    const TestImage destination(QZ_IMAGE_RGB32, 3, 2);
    // The destination already has the right type and size, so its memory may be reused. Filling it
    // with 0xFF makes any fourth byte that the merge fails to write show up.
    ASSERT_EQ(FillImage(destination, "\xFF\xFF\xFF\xFF"), QZ_OK);
    ASSERT_EQ(
        MergeOverlays(source, destination, (format == 0 ? integers : values).array.get(), format, 1, nullptr),
        QZ_OK);
    ASSERT_EQ(destination->pixelType, QZ_IMAGE_RGB32);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; x += 2) {
        const uint8_t grey = source.at<PixelU8>(x, y);
        const PixelRGB32 expected = format == 0 ? PixelRGB32{uint8_t(255 - grey), 0, 0, 0}
                                                : PixelRGB32{uint8_t(255 - grey), 0, grey, 0};
        EXPECT_EQ(destination.at<PixelRGB32>(x, y), expected) << format << " at " << x << ", " << y;
      }
      EXPECT_EQ(destination.at<PixelRGB32>(1, y), (PixelRGB32{0, 255, 0, 0})) << "the line";
    }
  }
  // A palette with entries is refused for a 32-bit source, although the earlier table shows that
  // an empty one is accepted.
  const TestImage colour(QZ_IMAGE_RGB32, 2, 2);
  const TestImage destination(QZ_IMAGE_RGB32);
  EXPECT_EQ(MergeOverlays(colour, destination, integers.array.get(), 0, 1, nullptr),
            QZ_ERROR_PALETTE_NEEDS_8_BITS);
}

// A string array of group names, for the calls that take one.
class NameList {
 public:
  explicit NameList(const std::vector<std::string>& names)
      : array_(NewArrayRecord(kEmptyArray<Array1D_struct>)) {
    ResizeHostStringArray(*array_, names.size());
    for (size_t i = 0; i < names.size(); ++i) SetHostStringArrayElement(*array_, i, names[i]);
  }
  // The destructor disposes of the array, so a copy would dispose of the same one twice.
  NameList(const NameList&) = delete;
  NameList& operator=(const NameList&) = delete;
  ~NameList() { DisposeHostStringArray(array_); }

  // The calls take the address of the handle. It stays valid only while this object lives.
  Array1D_struct* const* get() const { return &array_; }

 private:
  Array1D_struct* array_;
};

// An image without overlay information leaves entry null and counts as unmarked, so a false result
// does not prove that overlays exist. Tests that need them assert that separately.
bool MarkedForDisposal(Image* image) {
  ImageExtraInfo* entry = nullptr;
  EXPECT_EQ(FindExtraInfo(image, &CLSID_ImOverlayExtraInfo, &entry), QZ_OK);
  return entry && static_cast<ImageExtraInfo60*>(entry)->disposeMark != 0;
}

TEST(MergeOverlays, BurnsTheNamedGroupsAndMarksEveryCopiedGroup) {
  const TestImage source(QZ_IMAGE_U8, 5, 4, 1, 3);
  AddLine(*source, "a", 1, kRed);
  AddLine(*source, "b", 3, kGreen);
  const TestImage destination(QZ_IMAGE_RGB32);

  // Naming a group limits what is drawn, not what is copied: only the green line in column 3
  // appears, yet the destination receives both groups. The mark goes on the destination's overlays
  // and leaves the source's untouched.
  const NameList onlyB({"b"});
  ASSERT_EQ(MergeOverlays(source, destination, nullptr, 0, 1, onlyB.get()), QZ_OK);
  EXPECT_TRUE(test::SamePixels(destination, Expected(source, QZ_IMAGE_RGB32, {{3, kGreen}})));
  ASSERT_TRUE(FindImOverlayExtraInfo(*destination));
  EXPECT_EQ(FindImOverlayExtraInfo(*destination)->groups.size(), 2u) << "both groups were copied";
  EXPECT_TRUE(MarkedForDisposal(destination));
  EXPECT_FALSE(MarkedForDisposal(source));

  // An empty list selects every group, unlike a list with a name that does not exist.
  const NameList empty({});
  ASSERT_EQ(MergeOverlays(source, destination, nullptr, 0, 1, empty.get()), QZ_OK);
  EXPECT_TRUE(test::SamePixels(destination, Expected(source, QZ_IMAGE_RGB32, {{1, kRed}, {3, kGreen}})));

  // The interface of any overlay object burns every group of its source.
  ComPtr<IMergeOverlay> merge;
  // The object queried belongs to the destination, but the source passed to the call decides which
  // overlays are burned. The result is compared with the destination, which still holds both lines
  // from the previous merge.
  ASSERT_EQ(GetOrCreateImOverlayExtraInfo(*destination)->QueryInterface(IID_IMergeOverlay, merge.OutVoid()),
            S_OK);
  const TestImage throughInterface(QZ_IMAGE_U8);
  ASSERT_EQ(merge->MergeOverlaysInto(source, throughInterface, nullptr, 0), S_OK);
  EXPECT_TRUE(test::SamePixels(throughInterface, destination));

  // Groups named before a missing one are drawn.
  const NameList missing({"a", "c", "b"});
  EXPECT_EQ(MergeOverlays(source, destination, nullptr, 0, 1, missing.get()),
            QZ_ERROR_OVERLAY_GROUP_NOT_FOUND);
  EXPECT_TRUE(test::SamePixels(destination, Expected(source, QZ_IMAGE_RGB32, {{1, kRed}})));
  EXPECT_EQ(MergeOverlays(nullptr, destination, nullptr, 0, 1, nullptr), QZ_ERROR_NULL_POINTER);
}

TEST(MergeOverlays, MergesAnImageIntoItselfAndLeavesItWholeWhenThatFails) {
  const TestImage reference(QZ_IMAGE_U8, 6, 4, 0, 5);
  AddLine(*reference, "a", 2, kRed);
  // Merging into a separate image first gives the expected pixels for the in-place merge, which
  // overwrites its own source.
  const TestImage merged(QZ_IMAGE_RGB32);
  ASSERT_EQ(MergeOverlays(reference, merged, nullptr, 0, 1, nullptr), QZ_OK);

  const TestImage image(QZ_IMAGE_U8);
  ASSERT_EQ(DuplicateImage(reference, image), QZ_OK);
  // The second callable states what a failed merge must leave behind: the original 8-bit pixels,
  // the single overlay item and no disposal mark. The checks after this call rely on a merge
  // having succeeded in the end.
  test::ExpectSurvivesLackOfMemory([&] { return MergeOverlays(image, image, nullptr, 0, 1, nullptr); },
                                   [&] {
                                     EXPECT_TRUE(test::SamePixels(image, reference));
                                     ASSERT_TRUE(FindImOverlayExtraInfo(*image));
                                     EXPECT_EQ(FindImOverlayExtraInfo(*image)->CountItems(), 1u);
                                     EXPECT_FALSE(MarkedForDisposal(image));
                                   });
  EXPECT_TRUE(test::SamePixels(image, merged));
  EXPECT_TRUE(MarkedForDisposal(image));
  // Items draw into the image their target points to, so after an in-place merge the target must
  // be this very image.
  EXPECT_EQ(FindImOverlayExtraInfo(*image)->groups[0].items[0]->target, image.get());
}

TEST(MergeOverlays, ThreadsBurnDifferentImagesAtOnce) {
  // Wide pens and texts are drawn through a context of the image's display form, and filled polygons in a
  // 16-bit image too: each thread must keep to its own buffers.
  constexpr int kThreads = 4, kRounds = 15;
  // The index shifts the line's ends and the text, so each thread has a different picture and
  // pixels from another thread's buffers would fail the comparison.
  const auto prepare = [](const TestImage& image, int32_t index) {
    ShapeStyle wide;
    wide.color = kRed;
    wide.penWidth = 5;
    const double line[] = {2.0 + index, 3, 40, 25.0 - index};
    const auto overlays = GetOrCreateImOverlayExtraInfo(*image);
    overlays->AddItemToGroup(Name("a"),
                             std::make_unique<OverlayShapeItem>(QZ_SHAPE_LINE, std::span(line), wide));
    TextItemFont font;
    font.face = "DejaVu Sans";
    font.size = 14;
    font.textColor = kGreen;
    font.backgroundColor = 0xFF000000;
    overlays->AddItemToGroup(Name("a"), std::make_unique<OverlayTextItem>("Hg", font, 5 + index, 28, 0));
  };
  const int32_t triangle[6] = {1, 1, 40, 4, 6, 28};
  std::vector<TestImage> sources, expected;
  for (int32_t i = 0; i < kThreads; ++i) {
    sources.emplace_back(QZ_IMAGE_U16, 48, 32, 1, 20 + i);
    prepare(sources.back(), i);
    expected.emplace_back(QZ_IMAGE_RGB32);
    // The reference merges run on one thread before any worker starts. The triangle is drawn into
    // the source only afterwards, which keeps it out of the merged reference and turns the source
    // into the reference for the polygon.
    ASSERT_EQ(MergeOverlays(sources[i], expected[i], nullptr, 0, 1, nullptr), QZ_OK);
    ASSERT_EQ(DrawFlatShape(sources[i], QZ_SHAPE_POLYGON, triangle, 6, 1, kGreen), QZ_OK);
  }
  // Each thread writes only its own element, so no lock is needed. The counts are read after all
  // threads have joined.
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The loop variable is captured by value because it changes while the threads run; the rest is
    // shared by reference and outlives them.
    threads.emplace_back([&, i] {
      for (int round = 0; round < kRounds; ++round) {
        // Built with the same arguments as sources[i], so both must start with equal pixels. As in
        // the reference run, the merge comes before the polygon, which changes the image.
        const TestImage image(QZ_IMAGE_U16, 48, 32, 1, 20 + i), merged(QZ_IMAGE_RGB32);
        prepare(image, i);
        failures[i] += MergeOverlays(image, merged, nullptr, 0, 1, nullptr) != QZ_OK;
        failures[i] += !test::SamePixels(merged, expected[i]);
        failures[i] += DrawFlatShape(image, QZ_SHAPE_POLYGON, triangle, 6, 1, kGreen) != QZ_OK;
        failures[i] += !test::SamePixels(image, sources[i]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace qz
