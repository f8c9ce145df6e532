/*
 * Tests the byte form of overlay groups and the shape items that it stores. The form tests edit
 * single fields of a known form, load it through LoadStatus and check both the status and that a
 * refused form leaves no groups. The item tests build an OverlayShapeItem from a flat list of
 * doubles and follow that list through mirroring, moving, turning and scaling, where some shapes
 * become polygons or several items. Drawing is judged by pixels, on a Canvas for device contexts
 * and on a test image for burning.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/guard.h"
#include "qzocore/drawing.h"
#include "roi/overlay/overlay_form.h"
#include "roi/overlay/shape_item.h"
#include "support/images.h"

namespace qz {
namespace {

using Bytes = std::vector<uint8_t>;

ShapeStyle Style(uint32_t color, int32_t penWidth = 1, bool scaled = false) {
  ShapeStyle style;
  style.color = color;
  style.penWidth = penWidth;
  style.scaledCoordinates = scaled;
  return style;
}

// The name is measured without its closing zero, so the default gives a name of one byte, as in
// kRedLine.
OverlayGroups OneItem(std::unique_ptr<OverlayItem> item, const char* name = "A") {
  OverlayGroups groups;
  AddItemToGroup(groups, std::span(reinterpret_cast<const uint8_t*>(name), std::strlen(name)),
                 std::move(item));
  return groups;
}

// OverlayFormSize must agree with what SaveOverlayForm writes: the returned pointer has to be the
// end of the buffer.
Bytes Save(OverlayGroups& groups) {
  Bytes bytes(OverlayFormSize(groups));
  EXPECT_EQ(SaveOverlayForm(groups, bytes.data(), bytes.size()), bytes.data() + bytes.size());
  return bytes;
}

// The loader reports damage by throwing; Guarded turns that into a status, with 0 for success.
int32_t LoadStatus(OverlayGroups& groups, const Bytes& bytes, uint32_t version) {
  return Guarded([&] { LoadOverlayForm(groups, bytes, version, nullptr); });
}

// Fields lie at odd offsets such as 13 or 47, so the word is copied bytewise and not stored
// through a cast pointer.
void Put32(Bytes& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// One group "A" of one red line from (0, 0) to (10, 0), as the form's description lays it out.
const Bytes kRedLine = {
    1,    0, 0, 0, 1,    0,    0, 0,                          // group count twice
    1,                                                        // present
    1,    0, 0, 0,                                            // item count
    1,    0, 0, 0, 'A',                                       // name
    0,    0, 0, 0, 0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // behaviours
    1,    0, 0, 0,                                            // item count again
    1,                                                        // present
    0,    0, 0, 0,                                            // kind: shape
    0,    0, 0, 0, 4,    0,    0, 0,                          // line, four values
    0,    0, 0, 0, 0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0,    0, 0, 0, 0x24, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,  // pen width
    0,    0, 0, 0,                                                  // draw mode
    0xFF, 0, 0, 0,                                                  // red, green, blue, fourth
};

std::unique_ptr<OverlayItem> RedLine(bool scaled = false) {
  const double values[] = {0, 0, 10, 0};
  return std::make_unique<OverlayShapeItem>(QZ_SHAPE_LINE, std::span(values), Style(0xFF0000, 1, scaled));
}

TEST(OverlayForm, SavesTheLineExampleByteForByteAndReadsItBack) {
  OverlayGroups groups = OneItem(RedLine());
  ASSERT_EQ(kRedLine.size(), 95u);
  EXPECT_EQ(Save(groups), kRedLine);

  OverlayGroups loaded;
  // The older form has no version word of its own, so the caller has to say which version the
  // bytes are in.
  ASSERT_EQ(LoadStatus(loaded, kRedLine, kOverlayGroupedVersion), 0);
  ASSERT_EQ(loaded.size(), 1u);
  ASSERT_EQ(loaded[0].items.size(), 1u);
  const auto& line = static_cast<const OverlayShapeItem&>(*loaded[0].items[0]);
  EXPECT_EQ(line.style().color, 0xFF0000u);
  EXPECT_EQ(std::vector<double>(line.values().begin(), line.values().end()),
            (std::vector<double>{0, 0, 10, 0}));
  // Saving the loaded groups again shows that no stored field was dropped, also those not compared
  // above.
  EXPECT_EQ(Save(loaded), kRedLine);
}

TEST(OverlayForm, ZoomedCoordinatesNeedTheNewerFormAndOthersTheOlder) {
  OverlayGroups groups = OneItem(RedLine(true));
  const Bytes newer = Save(groups);
  // The newer form adds a version word of four bytes in front and one flag byte for the single
  // item.
  ASSERT_EQ(newer.size(), 95u + 4 + 1);
  uint32_t version = 0;
  std::memcpy(&version, newer.data(), 4);
  EXPECT_EQ(version, 0x101000u);

  OverlayGroups loaded;
  ASSERT_EQ(LoadStatus(loaded, newer, 0x101000), 0);
  EXPECT_TRUE(static_cast<const OverlayShapeItem&>(*loaded[0].items[0]).style().scaledCoordinates);
  EXPECT_EQ(Save(loaded), newer);

  // A newer form than this reader knows is refused and leaves no groups.
  for (uint32_t word : {0x101001u, 0x7FFFFFFFu}) {
    Bytes tooNew = newer;
    Put32(tooNew, 0, word);
    // A good form is loaded first, so that the groups hold something which the refusal must clear.
    ASSERT_EQ(LoadStatus(loaded, newer, 0x101000), 0);
    EXPECT_EQ(LoadStatus(loaded, tooNew, 0x101000), QZ_ERROR_OVERLAY_TOO_NEW) << word;
    EXPECT_TRUE(loaded.empty());
  }
  // Versions compare signed: a word of 2^31 or more is older than the flag byte of the newer form, so the
  // item is read without it.
  for (uint32_t word : {0x80000000u, 0xFFFFFFFFu}) {
    Bytes older = newer;
    Put32(older, 0, word);
    // Without the flag byte the reader uses one byte less than the form has; the byte left over is
    // not treated as damage.
    ASSERT_EQ(LoadStatus(loaded, older, 0x101000), 0) << word;
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_FALSE(static_cast<const OverlayShapeItem&>(*loaded[0].items[0]).style().scaledCoordinates);
  }
}

// Most cases must give the status for corrupt data. A value count of 0 is told apart from one that
// is merely too small: 0 gives the status for insufficient points, 2 for a line does not.
TEST(OverlayForm, DamagedFormsAreRefusedAndLeaveNoGroups) {
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    int32_t status;
  };
  // The offsets count into kRedLine: group count at 0 and 4, item count at 9, name length at 13,
  // the repeated item count at 34, item kind at 39, shape at 43, value count at 47, values from
  // 51, pen width at 83 and draw mode at 87. A changed layout moves them all. A value count of
  // 0x1FFFFFFF would need 0xFFFFFFF8 bytes, so it has to be compared with the bytes left before
  // anything is allocated or read.
  const Case cases[] = {
      {"no values", 47, 0, QZ_ERROR_INSUFFICIENT_POINTS},
      {"fewer values than a line needs", 47, 2, QZ_ERROR_DATA_CORRUPTED},
      {"more values than bytes", 47, 0x1FFFFFFF, QZ_ERROR_DATA_CORRUPTED},
      {"negative name length", 13, 0xFFFFFFFF, QZ_ERROR_DATA_CORRUPTED},
      {"name longer than the data", 13, 1000, QZ_ERROR_DATA_CORRUPTED},
      {"more groups than bytes", 4, 0x7FFFFFF0, QZ_ERROR_DATA_CORRUPTED},
      {"more items than bytes", 34, 0x40000000, QZ_ERROR_DATA_CORRUPTED},
      {"unknown item kind", 39, 9, QZ_ERROR_DATA_CORRUPTED},
      {"draw mode above 4", 87, 5, QZ_ERROR_DATA_CORRUPTED},
      {"draw mode far above 4", 87, 0x80000000, QZ_ERROR_DATA_CORRUPTED},
  };
  for (const Case& c : cases) {
    // The groups start out with one item, so finding them empty afterwards proves that the loader
    // cleared them.
    OverlayGroups groups = OneItem(RedLine());
    Bytes bytes = kRedLine;
    Put32(bytes, c.at, c.value);
    EXPECT_EQ(LoadStatus(groups, bytes, kOverlayGroupedVersion), c.status) << c.what;
    EXPECT_TRUE(groups.empty()) << c.what;
  }
  // Cuts the form at each length from 0 to 94. Even no bytes at all is damage and not an empty
  // list of groups.
  for (size_t size = 0; size < kRedLine.size(); ++size) {
    OverlayGroups groups;
    const Bytes shortForm(kRedLine.begin(), kRedLine.begin() + static_cast<ptrdiff_t>(size));
    EXPECT_EQ(LoadStatus(groups, shortForm, kOverlayGroupedVersion), QZ_ERROR_DATA_CORRUPTED) << size;
    EXPECT_TRUE(groups.empty());
  }
}

// Builds one legacy shape record: kind, shape, value count, the values as 32-bit integers, draw
// mode and colour. It has no pen width. A line with four values takes 4 * (5 + 4) = 36 bytes, with
// the draw mode at 28 and the colour at 32.
Bytes LegacyShape(int32_t shape, std::vector<int32_t> values, uint32_t color) {
  Bytes bytes(4 * (5 + values.size()));
  Put32(bytes, 0, 0);  // kind
  Put32(bytes, 4, static_cast<uint32_t>(shape));
  Put32(bytes, 8, static_cast<uint32_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) Put32(bytes, 12 + 4 * i, static_cast<uint32_t>(values[i]));
  Put32(bytes, 12 + 4 * values.size(), 0);  // draw mode
  Put32(bytes, 16 + 4 * values.size(), color);
  return bytes;
}

TEST(OverlayForm, LegacyItemsGoIntoTheGroupWithoutNameInStoredOrder) {
  // A legacy form starts with a word that is 0 here and the item count at offset 4; the records
  // follow without any group data.
  Bytes bytes = {0, 0, 0, 0, 3, 0, 0, 0};
  for (const Bytes& item :
       {LegacyShape(QZ_SHAPE_POINT, {1, 2}, 1), LegacyShape(QZ_SHAPE_LINE, {1, 2, 3, 4}, 2),
        LegacyShape(QZ_SHAPE_RECTANGLE, {9, 9, 1, 1}, 3)})
    bytes.insert(bytes.end(), item.begin(), item.end());
  OverlayGroups groups;
  ASSERT_EQ(LoadStatus(groups, bytes, 0x80000), 0);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_TRUE(groups[0].name.empty());
  ASSERT_EQ(groups[0].items.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    const auto& item = static_cast<const OverlayShapeItem&>(*groups[0].items[i]);
    // The colours 1, 2 and 3 were given out in stored order, so they show that the order was kept.
    EXPECT_EQ(item.style().color, i + 1);
    // The legacy record stores no pen width, so the loaded item has to come out with 1.
    EXPECT_EQ(item.style().penWidth, 1);
  }
  const auto& rectangle = static_cast<const OverlayShapeItem&>(*groups[0].items[2]);
  // The record held the corners as (9, 9) and (1, 1); loading puts them in order just as building
  // a rectangle does.
  EXPECT_EQ(std::vector<double>(rectangle.values().begin(), rectangle.values().end()),
            (std::vector<double>{1, 1, 9, 9}));

  // A count that the bytes cannot hold, and a value count below the shape's, are damage.
  Bytes tooMany = bytes;
  Put32(tooMany, 4, 1000);
  EXPECT_EQ(LoadStatus(groups, tooMany, 0x80000), QZ_ERROR_DATA_CORRUPTED);
  EXPECT_TRUE(groups.empty());
  Bytes tooFew = {0, 0, 0, 0, 1, 0, 0, 0};
  const Bytes line = LegacyShape(QZ_SHAPE_LINE, {1, 2}, 0);
  tooFew.insert(tooFew.end(), line.begin(), line.end());
  // Two values are half of what a line needs. In a stored form that is damage, while the
  // constructor reports insufficient points for the same list.
  EXPECT_EQ(LoadStatus(groups, tooFew, 0x80000), QZ_ERROR_DATA_CORRUPTED);

  // An unknown kind is only its word, yet it counts as one of the items.
  Bytes unknown = {0, 0, 0, 0, 2, 0, 0, 0, 9, 0, 0, 0};
  const Bytes point = LegacyShape(QZ_SHAPE_POINT, {5, 6}, 4);
  unknown.insert(unknown.end(), point.begin(), point.end());
  unknown.insert(unknown.end(), point.begin(), point.end());
  ASSERT_EQ(LoadStatus(groups, unknown, 0x80000), 0);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].items.size(), 1u);
}

// The constructor checks its input before an item exists: the draw mode, and the number of values
// that the shape needs. Two values are enough for a point, but a line takes four, a rotated
// rectangle five, and an arc or annulus six.
TEST(OverlayShapeItem, RefusesBadModesAndTooFewValues) {
  const double two[] = {1, 2};
  EXPECT_EQ(Guarded([&] {
              ShapeStyle style;
              style.mode = 5;
              OverlayShapeItem(QZ_SHAPE_POINT, std::span(two), style);
            }),
            QZ_ERROR_UNSUPPORTED_DRAW_MODE);
  for (int32_t shape : {QZ_SHAPE_LINE, QZ_SHAPE_ARC, QZ_SHAPE_ANNULUS, QZ_SHAPE_ROTATED_RECTANGLE}) {
    EXPECT_EQ(Guarded([&] { OverlayShapeItem(shape, std::span(two), ShapeStyle{}); }),
              QZ_ERROR_INSUFFICIENT_POINTS)
        << shape;
  }
  EXPECT_EQ(Guarded([&] { OverlayShapeItem(QZ_SHAPE_POINT, std::span<const double>(), ShapeStyle{}); }),
            QZ_ERROR_INSUFFICIENT_POINTS);
}

// A rectangle gets its smaller corner first, in the item's copy; the caller's array keeps its
// order.
TEST(OverlayShapeItem, OrdersCornersOnlyInItsOwnCopy) {
  const double reversed[] = {30, 40, 10, 20};
  const OverlayShapeItem rectangle(QZ_SHAPE_RECTANGLE, std::span(reversed), ShapeStyle{});
  EXPECT_EQ(reversed[0], 30);
  EXPECT_EQ(std::vector<double>(rectangle.values().begin(), rectangle.values().end()),
            (std::vector<double>{10, 20, 30, 40}));
  // A line keeps its direction, so its first point stays (30, 40).
  const OverlayShapeItem line(QZ_SHAPE_LINE, std::span(reversed), ShapeStyle{});
  EXPECT_EQ(line.values()[0], 30);
}

// Mirrors one item within an image of w by h and returns its values, so that each case below is a
// plain comparison of lists.
std::vector<double> Mirrored(int32_t shape, std::vector<double> values, uint32_t code, int32_t w, int32_t h) {
  OverlayShapeItem item(shape, std::span<const double>(values), ShapeStyle{});
  item.Mirror(code, w, h);
  return {item.values().begin(), item.values().end()};
}

TEST(OverlayShapeItem, MirrorsPointsAndAngles) {
  using V = std::vector<double>;
  // Code 0 turns y into h - y, so 0 becomes 20 and 2 becomes 18. Angles are in thousandths of a
  // degree, and mirroring reverses the turn: 360000 - 30000 = 330000.
  EXPECT_EQ(Mirrored(QZ_SHAPE_ROTATED_RECTANGLE, {0, 0, 4, 2, 30000}, 0, 10, 20), (V{0, 20, 4, 18, 330000}));
  // Code 1 turns x into w - x. An arc's angles are mirrored and also change places, so that the
  // start still comes before the end: 180000 - 80000 = 100000 and 180000 - 10000 = 170000.
  EXPECT_EQ(Mirrored(QZ_SHAPE_ARC, {0, 0, 4, 2, 10000, 80000}, 1, 10, 20), (V{10, 0, 6, 2, 100000, 170000}));
  // Code 2 mirrors both ways, which is a half turn: the centre (1, 2) moves to (9, 18), both radii
  // stay, and each angle grows by 180000.
  EXPECT_EQ(Mirrored(QZ_SHAPE_ANNULUS, {1, 2, 3, 4, 10000, 80000}, 2, 10, 20),
            (V{9, 18, 3, 4, 190000, 260000}));
  // A transpose the other way uses the width for x and the height for y.
  EXPECT_EQ(Mirrored(QZ_SHAPE_POLYLINE, {1, 2, 3, 4}, 4, 10, 20), (V{8, 19, 6, 17}));
  // Code 3 just swaps x and y, so the size of the image does not enter.
  EXPECT_EQ(Mirrored(QZ_SHAPE_POINT, {1, 2}, 3, 10, 20), (V{2, 1}));
  // Both transposes reverse a rotated rectangle's turn and add no quarter.
  for (uint32_t code : {3u, 4u}) {
    EXPECT_EQ(Mirrored(QZ_SHAPE_ROTATED_RECTANGLE, {0, 0, 4, 2, 30000}, code, 10, 20)[4], 330000) << code;
  }
  // A code outside 0 to 4 leaves the values as they are and reports nothing.
  EXPECT_EQ(Mirrored(QZ_SHAPE_POINT, {1, 2}, 5, 10, 20), (V{1, 2}));
}

TEST(OverlayShapeItem, TranslatesEveryPointAndNoAngle) {
  OverlayShapeItem arc(QZ_SHAPE_ARC, std::span<const double>(std::vector<double>{0, 0, 4, 2, 10, 20}),
                       ShapeStyle{});
  arc.Translate({3, -1});
  EXPECT_EQ(std::vector<double>(arc.values().begin(), arc.values().end()),
            (std::vector<double>{3, -1, 7, 1, 10, 20}));
  // The odd fifth value has no partner and so is no point; it must stay as it was.
  OverlayShapeItem polygon(QZ_SHAPE_POLYGON, std::span<const double>(std::vector<double>{0, 0, 4, 2, 5}),
                           ShapeStyle{});
  polygon.Translate({1, 1});
  EXPECT_EQ(std::vector<double>(polygon.values().begin(), polygon.values().end()),
            (std::vector<double>{1, 1, 5, 3, 5}));
}

// The two colours differ from each other in a single step of one channel. The fourth byte, 0xFF in
// the first, must not count as colour.
TEST(OverlayShapeItem, IsColouredUnlessRedGreenAndBlueAgree) {
  EXPECT_FALSE(
      OverlayShapeItem(QZ_SHAPE_POINT, std::span<const double>(std::vector<double>{0, 0}), Style(0xFF808080))
          .IsColored());
  EXPECT_TRUE(
      OverlayShapeItem(QZ_SHAPE_POINT, std::span<const double>(std::vector<double>{0, 0}), Style(0x808081))
          .IsColored());
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// A white 24 by 24 surface over its own pixel memory. The order of the members matters: the
// surface points into pixels, and the context is made from the surface. The address is taken on
// construction, so pixels must not be resized afterwards.
struct Canvas {
  static constexpr int kSize = 24;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kSize * kSize, 0xFFFFFFFF);
  Surface surface{reinterpret_cast<uint8_t*>(pixels.data()), kSize, kSize, kSize * 4};
  DeviceContext context{surface};

  bool Painted(int x, int y) const { return pixels[static_cast<size_t>(y * kSize + x)] != 0xFFFFFFFF; }
};

// The view zooms by 2 / 1 and places the image at (2, 2). The scaled box from 1 to 3 is zoomed to
// 2 to 6 and then moved to 4 to 8, so (4, 4) and (8, 8) are corners and (6, 6) is the unpainted
// middle.
TEST(OverlayShapeItem, ZoomsOnlyItsOwnCoordinatesThroughADeviceContext) {
  const QzPoint destination{2, 2}, image{0, 0}, viewport{2, 2}, window{1, 1};
  const OverlayView view{&destination, &image, &viewport, &window};
  const std::vector<double> box{1, 1, 3, 3};
  for (bool scaled : {false, true}) {
    Canvas canvas;
    const OverlayShapeItem rectangle(QZ_SHAPE_RECTANGLE, std::span<const double>(box),
                                     Style(0xFF, 1, scaled));
    rectangle.DrawToDC(canvas.context, view);
    // Unscaled, a rectangle keeps the context's own mapping; scaled, it is zoomed and drawn 1:1 from (2, 2).
    EXPECT_EQ(canvas.Painted(1, 1), !scaled);
    EXPECT_EQ(canvas.Painted(4, 4), scaled);
    EXPECT_EQ(canvas.Painted(8, 8), scaled);
    EXPECT_FALSE(canvas.Painted(6, 6));
    EXPECT_EQ(canvas.context.state().mapMode, MapMode::kText) << "the mapping is given back";
  }
  Canvas canvas;
  // A window extent of 0 would make the zoom a division by zero, so it is refused before a pixel
  // is drawn.
  const QzPoint zero{0, 1};
  const OverlayShapeItem line(QZ_SHAPE_LINE, std::span<const double>(box), Style(0xFF));
  EXPECT_EQ(Guarded([&] {
              line.DrawToDC(canvas.context, {&destination, &image, &viewport, &zero});
            }),
            QZ_ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(canvas.Painted(1, 1));
  // A refused mapping gives the context its state back.
  const QzPoint flat{4, 0};
  EXPECT_EQ(Guarded([&] {
              line.DrawToDC(canvas.context, {&destination, &image, &flat, &window});
            }),
            QZ_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(canvas.context.state().mapMode, MapMode::kText);
  // The origin is checked besides the mode, because a half-applied view could leave its offset
  // behind.
  EXPECT_EQ(canvas.context.state().viewportOrigin.x, 0);
}

TEST(OverlayShapeItem, ZoomedShapesStartAtTheImageOriginAndKeepTheirAngles) {
  // A zoom of 4 steps the origin by (4 - 1) / 2 = 1 pixel: (5 - 2 + 1, 3 - 1 + 1).
  const QzPoint destination{5, 3}, image{2, 1}, viewport{4, 4}, window{1, 1};
  Canvas mapped;
  const std::vector<double> unit{0, 0, 1, 1};
  // The unit box becomes 4 pixels wide from (4, 3), so its corners are (4, 3) and (8, 7); the
  // pixels diagonally just outside them stay white.
  OverlayShapeItem(QZ_SHAPE_RECTANGLE, std::span<const double>(unit), Style(0xFF, 1, true))
      .DrawToDC(mapped.context, {&destination, &image, &viewport, &window});
  EXPECT_TRUE(mapped.Painted(4, 3));
  EXPECT_TRUE(mapped.Painted(8, 7));
  EXPECT_FALSE(mapped.Painted(3, 2));
  EXPECT_FALSE(mapped.Painted(9, 8));
  // A line is mapped even unscaled, its pen widened with the zoom.
  Canvas line;
  OverlayShapeItem(QZ_SHAPE_LINE, std::span<const double>(unit), Style(0xFF))
      .DrawToDC(line.context, {&destination, &image, &viewport, &window});
  EXPECT_TRUE(line.Painted(6, 5));
  // Without the mapping the line would start at (0, 0), so a white pixel there shows that the view
  // was used.
  EXPECT_FALSE(line.Painted(0, 0));

  // Zoomed by 2, a shape with angles is drawn as the same shape of doubled coordinates and equal angles.
  const QzPoint origin{0, 0}, twice{2, 2};
  const struct {
    int32_t shape;
    std::vector<double> values, doubled;
  } cases[] = {
      {QZ_SHAPE_ARC, {1, 1, 9, 7, 0, 90000}, {2, 2, 18, 14, 0, 90000}},
      {QZ_SHAPE_ANNULUS, {6, 6, 2, 4, 0, 90000}, {12, 12, 4, 8, 0, 90000}},
      {QZ_SHAPE_ROTATED_RECTANGLE, {2, 2, 8, 5, 30000}, {4, 4, 16, 10, 30000}},
  };
  for (const auto& c : cases) {
    Canvas zoomed, plain;
    OverlayShapeItem(c.shape, std::span<const double>(c.values), Style(0xFF, 1, true))
        .DrawToDC(zoomed.context, {&origin, &origin, &twice, &window});
    // An empty view leaves the coordinates as they are, which makes the doubled shape a reference
    // that does not go through the zoom.
    OverlayShapeItem(c.shape, std::span<const double>(c.doubled), Style(0xFF)).DrawToDC(plain.context, {});
    EXPECT_EQ(zoomed.pixels, plain.pixels) << c.shape;
  }
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// Turns the item within an image of 100 by 100, that is, about (50, 50).
std::unique_ptr<OverlayShapeItem> Rotated(int32_t shape, std::vector<double> values, float angle) {
  auto item = std::make_unique<OverlayShapeItem>(shape, std::span<const double>(values), ShapeStyle{});
  item->Rotate(angle, 100, 100);
  return item;
}

std::vector<double> ValuesOf(const std::unique_ptr<OverlayShapeItem>& item) {
  return {item->values().begin(), item->values().end()};
}

TEST(OverlayShapeItem, RotatesQuarterTurnsExactlyAndOtherTurnsIntoPolygons) {
  using V = std::vector<double>;
  const V rectangle{10, 20, 30, 40};
  // A quarter turn takes (x, y) to (y, 100 - x), so (10, 20) becomes (20, 90) and (30, 40) becomes
  // (40, 70). The corners are not put in order again: the first y is now the larger one.
  EXPECT_EQ(ValuesOf(Rotated(QZ_SHAPE_RECTANGLE, rectangle, 90)), (V{20, 90, 40, 70}));
  for (float angle : {360.0f, -720.0f})
    EXPECT_EQ(ValuesOf(Rotated(QZ_SHAPE_RECTANGLE, rectangle, angle)), rectangle);

  const auto turned = Rotated(QZ_SHAPE_RECTANGLE, rectangle, 45);
  EXPECT_EQ(turned->shape(), QZ_SHAPE_POLYGON);
  // Five points of two values each: the four corners and the first corner once more, which closes
  // the outline.
  ASSERT_EQ(turned->values().size(), 10u);
  EXPECT_EQ(turned->values()[0], turned->values()[8]);
  EXPECT_EQ(turned->values()[1], turned->values()[9]);

  const auto oval = Rotated(QZ_SHAPE_OVAL, {10, 20, 50, 40}, 45);
  EXPECT_EQ(oval->shape(), QZ_SHAPE_POLYGON);
  // An oval has no corners to turn, so its outline is replaced by a polygon of more than ten
  // points.
  EXPECT_GT(oval->values().size(), 20u);

  // A circle about the centre of the image turns onto itself.
  const auto circle = Rotated(QZ_SHAPE_OVAL, {20, 30, 40, 50}, 33);
  EXPECT_EQ(circle->shape(), QZ_SHAPE_OVAL);
  // A box as wide as it is high stays an oval at any angle. Its size is compared here, not its
  // place.
  EXPECT_DOUBLE_EQ(circle->values()[2] - circle->values()[0], 20);
  EXPECT_DOUBLE_EQ(circle->values()[3] - circle->values()[1], 20);

  const auto arc = Rotated(QZ_SHAPE_ARC, {10, 20, 50, 40, 1000, 2000}, 180);
  // A half turn takes (x, y) to (100 - x, 100 - y) and adds 180000 to both angles.
  EXPECT_EQ(ValuesOf(arc), (V{90, 80, 50, 60, 181000, 182000}));

  // An oval without width has no outline to turn: refused, and the item stays as it was.
  const V flat{10, 10, 10, 30};
  OverlayShapeItem flatOval(QZ_SHAPE_OVAL, std::span<const double>(flat), ShapeStyle{});
  EXPECT_EQ(Guarded([&] { flatOval.Rotate(45, 100, 100); }), QZ_ERROR_INVALID_ROI);
  // Both the shape and the values must survive the refusal, so the outline has to be worked out
  // before the item is changed.
  EXPECT_EQ(flatOval.shape(), QZ_SHAPE_OVAL);
  EXPECT_EQ(std::vector<double>(flatOval.values().begin(), flatOval.values().end()), flat);
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// Scaling by 2 and 1 would turn the circles of an annulus into ellipses, which its two radii
// cannot describe, so it is replaced by four items: two arcs and two lines. Transform gets the
// list and the position because it inserts into the list that holds the item itself, and it moves
// the position past all four.
TEST(OverlayShapeItem, ScalingAnAnnulusPutsItsArcsAndEndLineInFront) {
  std::vector<std::unique_ptr<OverlayItem>> items;
  const std::vector<double> annulus{50, 50, 10, 20, 0, 90000};
  ShapeStyle style = Style(0x123456, 3);
  style.mode = 1;
  items.push_back(
      std::make_unique<OverlayShapeItem>(QZ_SHAPE_ANNULUS, std::span<const double>(annulus), style));
  items.push_back(
      std::make_unique<OverlayShapeItem>(QZ_SHAPE_POINT, std::span<const double>(annulus), style));
  size_t position = 0;
  items[0]->Transform(2, 1, items, position);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(position, 4u) << "the walk goes on with the item after the annulus";
  // Filled, the outer pie comes first and the whole inner disc cuts the hole in the complement colour, both
  // on boxes that include their right and bottom edges.
  const auto& outer = static_cast<const OverlayShapeItem&>(*items[0]);
  const auto& inner = static_cast<const OverlayShapeItem&>(*items[1]);
  const auto& endLine = static_cast<const OverlayShapeItem&>(*items[2]);
  const auto& startLine = static_cast<const OverlayShapeItem&>(*items[3]);
  EXPECT_EQ(inner.shape(), QZ_SHAPE_ARC);
  // The inner radius 10 gives a box from 40 to 60. Scaled, x runs from 80 to 120 and y from 40 to
  // 60, and the right and bottom edges then get 1 more. The outer box comes about the same way
  // from radius 20.
  EXPECT_EQ(std::vector<double>(inner.values().begin(), inner.values().end()),
            (std::vector<double>{80, 40, 121, 61, 0, 360000}));
  EXPECT_EQ(std::vector<double>(outer.values().begin(), outer.values().end()),
            (std::vector<double>{60, 30, 141, 71, 0, 90000}));
  EXPECT_EQ(inner.style().mode, 1u);
  EXPECT_EQ(inner.style().penWidth, 1);
  EXPECT_EQ(outer.style().color, 0x123456u);
  // The complement flips the three colour bytes, giving 0xEDCBA9.
  EXPECT_EQ(inner.style().color, 0x123456u ^ 0xFFFFFFu);
  EXPECT_EQ(endLine.shape(), QZ_SHAPE_LINE);
  EXPECT_EQ(endLine.style().mode, 0u);
  // The end line keeps the pen width 3 of the annulus, while the inner disc is drawn with a pen of
  // 1.
  EXPECT_EQ(endLine.style().penWidth, 3);
  EXPECT_EQ(startLine.shape(), QZ_SHAPE_LINE);
  EXPECT_EQ(startLine.style().mode, 1u);
  EXPECT_EQ(static_cast<const OverlayShapeItem&>(*items[4]).shape(), QZ_SHAPE_POINT);
}

TEST(OverlayShapeItem, ScalingMovesCornersAndPointsButNoAngle) {
  std::vector<std::unique_ptr<OverlayItem>> items;
  items.push_back(std::make_unique<OverlayShapeItem>(
      QZ_SHAPE_ARC, std::span<const double>(std::vector<double>{1, 2, 3, 4, 1000, 2000}), ShapeStyle{}));
  items.push_back(std::make_unique<OverlayShapeItem>(
      QZ_SHAPE_ROTATED_RECTANGLE, std::span<const double>(std::vector<double>{0, 0, 10, 4, 0}),
      ShapeStyle{}));
  // The loop has no step of its own: Transform must move the position on, or the loop would not
  // end.
  for (size_t position = 0; position < items.size();) items[position]->Transform(2, 0.5, items, position);
  const auto& arc = static_cast<const OverlayShapeItem&>(*items[0]);
  EXPECT_EQ(std::vector<double>(arc.values().begin(), arc.values().end()),
            (std::vector<double>{2, 1, 6, 2, 1000, 2000}));
  const auto& polygon = static_cast<const OverlayShapeItem&>(*items[1]);
  EXPECT_EQ(polygon.shape(), QZ_SHAPE_POLYGON);
  // A rotated rectangle becomes a closed polygon even at angle 0. Its corner (10, 4) is scaled to
  // (20, 2).
  EXPECT_EQ(std::vector<double>(polygon.values().begin(), polygon.values().end()),
            (std::vector<double>{0, 0, 20, 0, 20, 2, 0, 2, 0, 0}));
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// Points are laid out as x, y, x, y in the item. Having enough numbers does not make a shape
// eligible: two points would fill a rectangle and three an arc, yet both are refused as
// unsupported. Two points are four values and too few for an annulus, which is reported as such.
TEST(OverlayShapeItem, IsMadeFromPointsOnlyForShapesOfPoints) {
  const QzPointF64 points[] = {{1, 2}, {3, 4}, {5, 6}};
  const auto polygon = OverlayShapeItem::FromPoints(QZ_SHAPE_POLYGON, std::span(points), ShapeStyle{});
  EXPECT_EQ(std::vector<double>(polygon->values().begin(), polygon->values().end()),
            (std::vector<double>{1, 2, 3, 4, 5, 6}));
  struct Case {
    int32_t shape;
    size_t points;
    int32_t status;
  };
  for (const Case& c : {Case{QZ_SHAPE_RECTANGLE, 2, QZ_ERROR_UNSUPPORTED_FUNCTION},
                        Case{QZ_SHAPE_ARC, 3, QZ_ERROR_UNSUPPORTED_FUNCTION},
                        Case{QZ_SHAPE_POLYLINE, 0, QZ_ERROR_INSUFFICIENT_POINTS},
                        Case{QZ_SHAPE_ANNULUS, 2, QZ_ERROR_INSUFFICIENT_POINTS}}) {
    EXPECT_EQ(
        Guarded([&] { OverlayShapeItem::FromPoints(c.shape, std::span(points, c.points), ShapeStyle{}); }),
        c.status)
        << c.shape;
  }
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// Compares the image before and after burning. Pixels that changed must lie within two rows of y =
// 4 and between x = 1 and x = 10, which gives the pen of 3 some room at its ends and sides.
TEST(OverlayShapeItem, BurnsAWidePenIntoOnlyThePixelsThatItPaints) {
  const test::TestImage image(QZ_IMAGE_U16, 12, 9, 2);
  const std::vector<PixelU16> before = test::PixelValues<PixelU16>(image);
  OverlayShapeItem line(QZ_SHAPE_LINE, std::span<const double>(std::vector<double>{2, 4, 9, 4}),
                        Style(0xFFFFFF, 3));
  line.target = image;
  line.DrawToImage();
  const std::vector<PixelU16> after = test::PixelValues<PixelU16>(image);
  int changed = 0;
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 12; ++x) {
      if (after[static_cast<size_t>(y * 12 + x)] == before[static_cast<size_t>(y * 12 + x)]) continue;
      ++changed;
      EXPECT_TRUE(std::abs(y - 4) <= 2 && x >= 1 && x <= 10) << x << ", " << y;
    }
  }
  // Without this count the test would also pass if nothing had been painted.
  EXPECT_GT(changed, 7);
  line.target = nullptr;
  // Burning needs a target image; an item without one is refused.
  EXPECT_EQ(Guarded([&] { line.DrawToImage(); }), QZ_ERROR_NULL_POINTER);
}

}  // namespace
}  // namespace qz
