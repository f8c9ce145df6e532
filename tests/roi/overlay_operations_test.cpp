/*
 * Calls the exported overlay functions on small images and reads the resulting groups, items and
 * burned pixels back through helpers from the test namespace. Shapes, points, ROI contours,
 * bitmaps and texts go into named groups of an image, and later tests set properties on those
 * groups, clear them, copy them between images, or shift, rotate, scale, merge and save them. What
 * a copy or a scaling does with a group depends on its behaviour number: 0 drops it, 1 keeps it as
 * it is, 2 transforms it. Refused calls are checked twice, for their status and for what they
 * leave on the image. The tests build their own images, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "roi/overlay/bitmap_item.h"
#include "roi/overlay/text_item.h"
#include "roi/overlay_support.h"
#include "roi/roi_support.h"
#include "support/images.h"

namespace qz {
namespace {

using test::AllBehaviours;
using test::GroupNames;
using test::GroupSlot;
using test::GroupsOf;
using test::MarkedForDisposal;
using test::NameList;
using test::ShapeAt;
using test::TestImage;
using test::ValuesOf;

// Colours are passed by address to most of the calls below, so these need to be named objects, and
// a null pointer can stand for a missing colour. The top byte is zero, which is why burned pixels
// are masked to 24 bits before they are compared with these.
constexpr uint32_t kRed = 0x00FF0000;
constexpr uint32_t kBlue = 0x000000FF;

// Holds an array record for as long as the object lives, so the pointer from get() must not
// outlive it. A temporary such as Elements<QzPoint>({}).get() still works as a call argument,
// because it lives until the full expression ends.
template <class T>
struct Elements {
  // The record is declared below but is constructed before this body runs, so it can be filled
  // here.
  explicit Elements(std::vector<T> values) { AssignArray<T>(*record, values); }
  OwnedArray1D record;
  const Array1D_struct* get() const { return record.get(); }
};

TEST(OverlayShapes, LinesCloseInFillModesAndRefuseBlending) {
  // The outcome repeats every three modes: 0 and 3 give an open polyline, 1 and 4 a closed
  // polygon, 2 and 5 are refused.
  const struct {
    uint32_t mode;
    int32_t status;
    int32_t shape;
  } cases[] = {{0, QZ_OK, QZ_SHAPE_POLYLINE},          {1, QZ_OK, QZ_SHAPE_POLYGON},
               {2, QZ_ERROR_UNSUPPORTED_DRAW_MODE, 0}, {3, QZ_OK, QZ_SHAPE_POLYLINE},
               {4, QZ_OK, QZ_SHAPE_POLYGON},           {5, QZ_ERROR_UNSUPPORTED_DRAW_MODE, 0}};
  const Elements<QzPoint> points({{1, 2}, {30, 4}, {5, 60}});
  const GroupSlot group("g");
  for (const auto& c : cases) {
    // A new image for each mode keeps the accepted shape at group 0, item 0, and lets a refused
    // mode be checked against an image that never had a group.
    const TestImage image(QZ_IMAGE_RGB32, 64, 64);
    EXPECT_EQ(OverlayLines(image, points.get(), c.mode, &kRed, group.slot(), 0, 1), c.status) << c.mode;
    // A refused mode must not leave even an empty group behind, and there is then no shape to
    // read, so the rest of the loop body is skipped.
    if (c.status != QZ_OK) {
      EXPECT_TRUE(GroupsOf(image).empty()) << c.mode;
      continue;
    }
    const OverlayShapeItem& item = ShapeAt(image, 0, 0);
    EXPECT_EQ(item.shape(), c.shape) << c.mode;
    // Points are stored flat as x, y pairs. A polygon closes by its shape code and does not repeat
    // the first point, so three points give six values in both cases. The parentheses keep the
    // commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(ValuesOf(item), (std::vector<double>{1, 2, 30, 4, 5, 60}));
    EXPECT_EQ(item.style().mode, c.mode);
    EXPECT_EQ(item.target, image.get()) << "an item draws into its image from the start";
  }
  const TestImage image(QZ_IMAGE_RGB32, 64, 64);
  EXPECT_EQ(OverlayLines(image, points.get(), 0, nullptr, group.slot(), 0, 1), QZ_ERROR_NULL_POINTER);
  // Mode 1 is a valid fill mode for OverlayLines, as the table shows, but the subpixel variant
  // refuses it.
  EXPECT_EQ(OverlaySubPixelLines(image, points.get(), 1, &kRed, group.slot(), 1, 0),
            QZ_ERROR_UNSUPPORTED_DRAW_MODE);
  EXPECT_EQ(OverlayPolygon(image, Elements<QzPoint>({}).get(), 0, &kRed, group.slot()),
            QZ_ERROR_INSUFFICIENT_POINTS);
  // None of the three refusals above may have made the group.
  EXPECT_TRUE(GroupsOf(image).empty());
}

// Single lines and OverlayArc2 differ from OverlayLines: their group is made before the null
// argument is noticed, so the call fails and the named group stays, without items.
TEST(OverlayShapes, ARefusedLineOrArcLeavesItsNewGroupEmpty) {
  const TestImage image(QZ_IMAGE_RGB32, 64, 64);
  const QzPoint start = {1, 2}, end = {10, 20};
  const GroupSlot lines("lines"), arcs("arcs");
  EXPECT_EQ(OverlayLine(image, &start, &end, nullptr, 1, lines.slot(), 0), QZ_ERROR_NULL_POINTER);
  const QzPointF64 corner = {5, 5};
  EXPECT_EQ(OverlayArc2(image, &corner, nullptr, 0, 90, 0, &kRed, arcs.slot(), 1, 0), QZ_ERROR_NULL_POINTER);
  // Asserted rather than expected, because the next lines index groups 0 and 1.
  ASSERT_EQ(GroupNames(image), (std::vector<std::string>{"lines", "arcs"}));
  EXPECT_TRUE(GroupsOf(image)[0].items.empty());
  EXPECT_TRUE(GroupsOf(image)[1].items.empty());

  // A null colour or rectangle of an arc is refused before its group is made.
  const GroupSlot other("other");
  // The corners are given in reverse, the larger x and y first, so that the arc below can show
  // that it sorts them.
  const QzRect box = {30, 40, 10, 20};
  EXPECT_EQ(OverlayArc(image, nullptr, 0, 90, 0, &kRed, other.slot()), QZ_ERROR_NULL_POINTER);
  EXPECT_EQ(OverlayArc(image, &box, 0, 90, 0, nullptr, other.slot()), QZ_ERROR_NULL_POINTER);
  EXPECT_EQ(GroupNames(image).size(), 2u);

  // The line joins the group left by the refused call. It is item 0 there, as the refusal added no
  // item.
  ASSERT_EQ(OverlayLine(image, &start, &end, &kRed, 3, lines.slot(), 1), QZ_OK);
  const OverlayShapeItem& line = ShapeAt(image, 0, 0);
  EXPECT_EQ(ValuesOf(line), (std::vector<double>{1, 2, 10, 20}));
  EXPECT_EQ(line.style().penWidth, 3);
  EXPECT_TRUE(line.style().scaledCoordinates);

  // Angles are whole thousandths of a degree, rounded up from half; the corners are put in order.
  ASSERT_EQ(OverlayArc(image, &box, 12.3456, -0.0004, 0, &kRed, arcs.slot()), QZ_OK);
  // 12.3456 degrees are 12345.6 thousandths, which round to 12346, and -0.0004 degrees are -0.4,
  // which round to 0. The box {30, 40, 10, 20} becomes 10, 20, 30, 40.
  EXPECT_EQ(ValuesOf(ShapeAt(image, 1, 0)), (std::vector<double>{10, 20, 30, 40, 12346, 0}));
}

// Unlike arcs, rectangles keep reversed corners in the order in which they were given.
TEST(OverlayShapes, RectanglesAndOvalsKeepTheirCornersAndCheckTheMode) {
  const TestImage image(QZ_IMAGE_RGB32, 64, 64);
  const GroupSlot group("g");
  const QzRect box = {30, 40, 10, 20};
  ASSERT_EQ(OverlayRect(image, &box, 1, &kRed, group.slot()), QZ_OK);
  ASSERT_EQ(OverlayOval(image, &box, 0, &kBlue, group.slot()), QZ_OK);
  EXPECT_EQ(ShapeAt(image, 0, 0).shape(), QZ_SHAPE_RECTANGLE);
  EXPECT_EQ(ValuesOf(ShapeAt(image, 0, 0)), (std::vector<double>{30, 40, 10, 20}));
  EXPECT_EQ(ShapeAt(image, 0, 1).shape(), QZ_SHAPE_OVAL);
  EXPECT_EQ(OverlayRect(image, &box, 5, &kRed, group.slot()), QZ_ERROR_UNSUPPORTED_DRAW_MODE);
  EXPECT_EQ(OverlayOval(image, nullptr, 0, &kRed, group.slot()), QZ_ERROR_NULL_POINTER);
  // The count stays at two, so neither the refused mode nor the null rectangle added an item to
  // the existing group.
  EXPECT_EQ(GroupsOf(image)[0].items.size(), 2u);
}

// Reads group 0 alone. at() throws if the image has no group, and the reference cast throws if an
// item is not a shape, so a wrong item fails the test instead of being skipped.
std::vector<uint32_t> ColorsOf(const Image* image) {
  std::vector<uint32_t> colors;
  for (const auto& item : GroupsOf(image).at(0).items)
    colors.push_back(dynamic_cast<const OverlayShapeItem&>(*item).style().color);
  return colors;
}

TEST(OverlayPoints, ColoursRunOnFromTheLastOneGiven) {
  const Elements<QzPoint> points({{1, 1}, {5, 5}, {9, 9}});
  const GroupSlot group("points");
  const Elements<uint32_t> one({kRed}), two({kRed, kBlue});
  // With three points, one colour serves all of them, and with two colours the third point repeats
  // the second. A null colour array falls back to the single colour argument, here 7.
  const struct {
    const Array1D_struct* colors;
    std::vector<uint32_t> expected;
  } cases[] = {{one.get(), {kRed, kRed, kRed}}, {two.get(), {kRed, kBlue, kBlue}}, {nullptr, {7, 7, 7}}};
  for (const auto& c : cases) {
    const TestImage image(QZ_IMAGE_RGB32, 16, 16);
    ASSERT_EQ(OverlayPoints(image, points.get(), c.colors, 7, QZ_POINT_SYMBOL_CROSS, nullptr, group.slot()),
              QZ_OK);
    EXPECT_EQ(ColorsOf(image), c.expected);
    // The last of the three items is checked, which also shows that the symbol choice reaches
    // every position and that each point makes an item of its own, holding just its x and y.
    EXPECT_EQ(ShapeAt(image, 0, 2).shape(), QZ_SHAPE_CROSS);
    EXPECT_EQ(ValuesOf(ShapeAt(image, 0, 2)), (std::vector<double>{9, 9}));
  }
  const TestImage image(QZ_IMAGE_RGB32, 16, 16);
  // Symbol 3 is refused. The point read from item 0 after the next call shows that the refusal put
  // no item in front of it.
  EXPECT_EQ(OverlayPoints(image, points.get(), nullptr, 7, 3, nullptr, group.slot()),
            QZ_ERROR_INVALID_POINT_SYMBOL);
  ASSERT_EQ(OverlayPoints(image, points.get(), nullptr, 7, QZ_POINT_SYMBOL_POINT, nullptr, group.slot()),
            QZ_OK);
  EXPECT_EQ(ShapeAt(image, 0, 0).shape(), QZ_SHAPE_POINT);
}

TEST(OverlayPoints, EachBitmapSymbolIsAPrivateCopyInThePointsColour) {
  OwnedArray2D symbol;
  // The element size is 4 bytes, one uint32_t per pixel, and must match the pointer type used to
  // fill the array below.
  ResizeArray(*symbol, 4, {2, 2});
  // Any non-zero pixel counts as set, whatever its value, so 1, 2 and 0xFF000005 all take the
  // point's colour while 0 stays 0. For the second point the colour itself is 0 and the whole copy
  // becomes 0.
  const std::vector<uint32_t> pattern = {1, 0, 0xFF000005, 2};
  std::copy(pattern.begin(), pattern.end(), static_cast<uint32_t*>(ArrayData(*symbol)));
  const Elements<QzPoint> points({{10, 10}, {20, 20}, {30, 31}});
  const Elements<uint32_t> colors({kRed, 0, kBlue});
  const TestImage image(QZ_IMAGE_RGB32, 64, 64);
  ASSERT_EQ(OverlayPoints(image, points.get(), colors.get(), 7, QZ_POINT_SYMBOL_BITMAP, symbol.get(),
                          GroupSlot("g").slot()),
            QZ_OK);
  const std::vector<std::vector<uint32_t>> expected = {
      {kRed, 0, kRed, kRed}, {0, 0, 0, 0}, {kBlue, 0, kBlue, kBlue}};
  // Each item is compared with its own colour, which would fail if the three items shared one
  // pixel buffer, since the last recolouring would then show in all of them.
  for (size_t i = 0; i < 3; ++i) {
    const auto& bitmap = dynamic_cast<const OverlayBitmapItem&>(*GroupsOf(image)[0].items.at(i));
    EXPECT_EQ(std::vector<uint32_t>(bitmap.pixels().begin(), bitmap.pixels().end()), expected[i]) << i;
  }
  const auto& last = dynamic_cast<const OverlayBitmapItem&>(*GroupsOf(image)[0].items[2]);
  // The bitmap is placed half its size to the left and above the point: 2 / 2 = 1, so the point
  // (30, 31) gives the corner (29, 30). OverlayROI rounds the other way for even sizes.
  EXPECT_EQ(last.x(), 29);
  EXPECT_EQ(last.y(), 30);
  const uint32_t* caller = static_cast<const uint32_t*>(ArrayData(*symbol));
  EXPECT_EQ(std::vector<uint32_t>(caller, caller + 4), pattern) << "the caller's bitmap is not recoloured";
}

TEST(OverlayROI, EveryContourIsShownAndTheFirstFailureIsReported) {
  const auto roi = test::NewRoi();
  // The returned pointer is used only to set a colour that can be recognised later; the contour is
  // still part of the ROI.
  ROIContour* point = test::AddContour(roi.get(), QZ_ROI_POINT, {7, 8});
  point->color = kBlue;
  test::AddContour(roi.get(), QZ_ROI_LINE, {1, 2});  // too few values for a line
  test::AddContour(roi.get(), QZ_ROI_RECTANGLE, {1, 2, 3, 4});
  test::AddContour(roi.get(), QZ_ROI_POLYGON, {1});  // too few again: its status is not the one reported
  test::AddContour(roi.get(), QZ_ROI_BROKEN_LINE, {0, 0, 5, 5, 9, 0});

  const TestImage image(QZ_IMAGE_RGB32, 16, 16);
  const GroupSlot group("roi");
  // An empty bitmap is not the same as a null one: with the empty one the point is drawn as a
  // plain point shape, while null is an error further down.
  const OwnedArray2D emptyBitmap;
  EXPECT_EQ(OverlayROI(image, roi.get(), emptyBitmap.get(), group.slot()), QZ_ERROR_INSUFFICIENT_POINTS);
  // A contour that fails does not stop the call. Of five contours two are refused, and the other
  // three become items in their original order.
  ASSERT_EQ(GroupsOf(image).at(0).items.size(), 3u);
  EXPECT_EQ(ShapeAt(image, 0, 0).shape(), QZ_SHAPE_POINT);
  EXPECT_EQ(ShapeAt(image, 0, 0).style().color, kBlue);
  EXPECT_EQ(ValuesOf(ShapeAt(image, 0, 0)), (std::vector<double>{7, 8}));
  EXPECT_EQ(ShapeAt(image, 0, 1).shape(), QZ_SHAPE_RECTANGLE);
  EXPECT_EQ(ShapeAt(image, 0, 2).shape(), QZ_SHAPE_POLYLINE);

  const TestImage crosses(QZ_IMAGE_RGB32, 16, 16);
  // A null bitmap is accepted here because the cross symbol has no need of one.
  EXPECT_EQ(OverlayROIWithPointSymbol(crosses, roi.get(), QZ_POINT_SYMBOL_CROSS, nullptr, group.slot()),
            QZ_ERROR_INSUFFICIENT_POINTS);
  EXPECT_EQ(ShapeAt(crosses, 0, 0).shape(), QZ_SHAPE_CROSS);
  // The ROI still holds contours with too few values, so getting the memory status instead of
  // theirs shows which check comes first.
  EXPECT_EQ(OverlayROI(crosses, roi.get(), nullptr, group.slot()), QZ_ERROR_MEMORY)
      << "the bitmap is read first";

  // A bitmap is shown as it stands, its middle pixel on the point, rounding up and left.
  OwnedArray2D symbol;
  // The dimensions are rows, then columns: two rows of three pixels.
  ResizeArray(*symbol, 4, {2, 3});
  const std::vector<uint32_t> pattern = {1, 0, 2, 3, 4, 0};
  std::copy(pattern.begin(), pattern.end(), static_cast<uint32_t*>(ArrayData(*symbol)));
  const TestImage shown(QZ_IMAGE_RGB32, 16, 16);
  EXPECT_EQ(OverlayROI(shown, roi.get(), symbol.get(), group.slot()), QZ_ERROR_INSUFFICIENT_POINTS);
  const auto& bitmap = dynamic_cast<const OverlayBitmapItem&>(*GroupsOf(shown).at(0).items.at(0));
  // Three columns have their middle at index 1, so x is 7 - 1 = 6. Two rows take the upper one,
  // index 0, so y stays 8.
  EXPECT_EQ(bitmap.x(), 6);
  EXPECT_EQ(bitmap.y(), 8);
  // The pixel values come through unchanged, where OverlayPoints would have replaced the non-zero
  // ones with the point's colour.
  EXPECT_EQ(std::vector<uint32_t>(bitmap.pixels().begin(), bitmap.pixels().end()), pattern);
}

// Names are handled one after the other and the first unknown one ends the call. What was set
// before it stays set, so a failing call can leave part of the list changed.
TEST(OverlayGroups, PropertiesAreSetInListOrderUpToAMissingName) {
  const TestImage image(QZ_IMAGE_RGB32, 16, 16);
  const QzRect box = {1, 1, 5, 5};
  for (const char* name : {"a", "b"})
    ASSERT_EQ(OverlayRect(image, &box, 0, &kRed, GroupSlot(name).slot()), QZ_OK);
  // Four different values, so that two fields stored in each other's place would be noticed.
  const QzOverlayProperties given = {2, 1, 0, 3};
  EXPECT_EQ(SetOverlayProperties(image, NameList({"a", "x", "b"}).slot(), &given),
            QZ_ERROR_OVERLAY_GROUP_NOT_FOUND);
  QzOverlayProperties read{};
  ASSERT_EQ(GetOverlayProperties(image, GroupSlot("a").slot(), &read), QZ_OK);
  EXPECT_EQ((std::vector{read.scale, read.shift, read.rotation, read.symmetry}),
            (std::vector<uint32_t>{2, 1, 0, 3}));
  ASSERT_EQ(GetOverlayProperties(image, GroupSlot("b").slot(), &read), QZ_OK);
  EXPECT_EQ(read.scale, 0u) << "a new group has behaviour 0";
  // Names are compared with case and by full length. The string "a" with a trailing zero byte has
  // two characters, built with an explicit length so that the zero is kept, and does not match
  // "a".
  for (const std::string& other : {std::string("A"), std::string("a\0", 2)})
    EXPECT_EQ(GetOverlayProperties(image, GroupSlot(other).slot(), &read), QZ_ERROR_OVERLAY_GROUP_NOT_FOUND);
  // An image that has never had overlays answers with the same status as one that lacks the name.
  EXPECT_EQ(GetOverlayProperties(TestImage(QZ_IMAGE_U8, 2, 2), GroupSlot("a").slot(), &read),
            QZ_ERROR_OVERLAY_GROUP_NOT_FOUND);

  // An empty name list stands for all groups, so "b", which the earlier call did not reach, is now
  // changed too.
  const QzOverlayProperties keep = AllBehaviours(1);
  ASSERT_EQ(SetOverlayProperties(image, NameList({}).slot(), &keep), QZ_OK);
  ASSERT_EQ(GetOverlayProperties(image, GroupSlot("b").slot(), &read), QZ_OK);
  EXPECT_EQ(read.symmetry, 1u);
}

TEST(OverlayGroups, ClearingRemovesNamedGroupsAndMarksEmptyOverlaysForDisposal) {
  const TestImage image(QZ_IMAGE_RGB32, 16, 16);
  const QzRect box = {1, 1, 5, 5};
  for (const char* name : {"a", "b", "c"})
    ASSERT_EQ(OverlayRect(image, &box, 0, &kRed, GroupSlot(name).slot()), QZ_OK);

  // "b" is removed before the unknown "x" ends the call, so "c" survives although it was listed.
  EXPECT_EQ(ClearOverlays(image, NameList({"b", "x", "c"}).slot()), QZ_ERROR_OVERLAY_GROUP_NOT_FOUND);
  EXPECT_EQ(GroupNames(image), (std::vector<std::string>{"a", "c"}));
  // The overlays are marked for disposal when no group is left, and here two remain.
  EXPECT_FALSE(MarkedForDisposal(image));

  ASSERT_EQ(ClearOverlays(image, NameList({}).slot()), QZ_OK);
  EXPECT_TRUE(GroupsOf(image).empty());
  EXPECT_TRUE(MarkedForDisposal(image));
  ASSERT_EQ(OverlayRect(image, &box, 0, &kRed, GroupSlot("d").slot()), QZ_OK);
  EXPECT_FALSE(MarkedForDisposal(image)) << "adding an item takes the mark off";
}

// Copying adds to what the destination has. A group that exists there gains the items and keeps
// its own properties, and a missing one is created with the properties of the source.
TEST(OverlayGroups, CopiesJoinGroupsOfTheSameNameThatKeepTheirProperties) {
  const TestImage source(QZ_IMAGE_RGB32, 16, 16), destination(QZ_IMAGE_RGB32, 16, 16);
  const QzRect box = {1, 1, 5, 5};
  for (const char* name : {"a", "b"})
    ASSERT_EQ(OverlayRect(source, &box, 0, &kRed, GroupSlot(name).slot()), QZ_OK);
  // Different behaviours on the two images show afterwards whose properties a group carries.
  const QzOverlayProperties sourceProperties = AllBehaviours(2), kept = AllBehaviours(1);
  ASSERT_EQ(SetOverlayProperties(source, NameList({}).slot(), &sourceProperties), QZ_OK);
  ASSERT_EQ(OverlayOval(destination, &box, 0, &kBlue, GroupSlot("b").slot()), QZ_OK);
  ASSERT_EQ(SetOverlayProperties(destination, NameList({}).slot(), &kept), QZ_OK);

  // "b" is copied, "x" ends the call, and "a" is never reached, so the destination still has one
  // group, now with its own oval and the copied rectangle.
  EXPECT_EQ(CopyImageOverlays(source, destination, NameList({"b", "x", "a"}).slot()),
            QZ_ERROR_OVERLAY_GROUP_NOT_FOUND);
  ASSERT_EQ(GroupNames(destination), (std::vector<std::string>{"b"}));
  ASSERT_EQ(GroupsOf(destination)[0].items.size(), 2u);
  EXPECT_EQ(GroupsOf(destination)[0].properties.scale, 1u);
  // A copied item must point to the image it now belongs to, not to the one it came from.
  EXPECT_EQ(GroupsOf(destination)[0].items[1]->target, destination.get());

  ASSERT_EQ(CopyImageOverlays(source, destination, NameList({}).slot()), QZ_OK);
  // The existing "b" stays first and the new "a" is appended.
  EXPECT_EQ(GroupNames(destination), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(GroupsOf(destination)[1].properties.scale, 2u);
  // A source without any overlays gives success even for a named group, unlike the property calls,
  // which report the name as not found.
  EXPECT_EQ(CopyImageOverlays(TestImage(QZ_IMAGE_U8, 2, 2), destination, NameList({"a"}).slot()), QZ_OK);
}

// A bitmap with zero rows is accepted as success but makes no item and no group, whereas a null
// bitmap is an error.
TEST(OverlayBitmap, AnEmptyBitmapAddsNothing) {
  const TestImage image(QZ_IMAGE_RGB32, 16, 16);
  OwnedArray2D pixels;
  ResizeArray(*pixels, 4, {0, 5});
  const QzPoint at = {1, 1};
  EXPECT_EQ(OverlayBitmap(image, &at, pixels.get(), GroupSlot("g").slot()), QZ_OK);
  EXPECT_TRUE(GroupsOf(image).empty());
  EXPECT_EQ(OverlayBitmap(image, &at, nullptr, GroupSlot("g").slot()), QZ_ERROR_MEMORY);
}

TEST(OverlayText, TextsAreAnchoredAtTheOriginUnscaled) {
  const TestImage image(QZ_IMAGE_RGB32, 16, 16);
  const QzPoint origin = {4, 9};
  const GroupSlot group("labels");
  // The second colour is missing here, and the origin in the next call. Both are refused before
  // the group is made.
  EXPECT_EQ(OverlayText(image, "ok", 0, "DejaVu Sans", 12, 0, 0, 0, &kRed, nullptr, &origin, 0, group.slot()),
            QZ_ERROR_NULL_POINTER);
  EXPECT_EQ(OverlayText(image, "ok", 0, nullptr, 12, 0, 0, 0, &kRed, &kBlue, nullptr, 0, group.slot()),
            QZ_ERROR_NULL_POINTER);
  EXPECT_TRUE(GroupsOf(image).empty());
  // The font name is null here as well and the call succeeds, so a null font was not the reason
  // for the refusal above.
  ASSERT_EQ(OverlayText(image, "ok", 0, nullptr, 12, 0, 0, 0, &kRed, &kBlue, &origin, 30, group.slot()),
            QZ_OK);
  const auto& text = dynamic_cast<const OverlayTextItem&>(*GroupsOf(image).at(0).items.at(0));
  EXPECT_EQ(text.text(), "ok");
  // The integer origin and the angle are stored as doubles, and both scale factors start at 1.
  EXPECT_EQ((std::vector{text.x(), text.y(), text.angle(), text.scaleX(), text.scaleY()}),
            (std::vector<double>{4, 9, 30, 1, 1}));
  EXPECT_EQ(text.target, image.get());
}

// A null pointer and a pointer that is no metafile handle have different statuses, and neither
// leaves a group behind.
TEST(OverlayMetafile, OnlyLiveMetafilesAreTaken) {
  const TestImage image(QZ_IMAGE_RGB32, 16, 16);
  const GroupSlot group("pictures");
  EXPECT_EQ(OverlayMetafile(image, nullptr, nullptr, group.slot()), QZ_ERROR_NULL_POINTER);
  // Gives a valid address that was never handed out as a metafile, to be told apart from a real
  // handle.
  int notAMetafile = 0;
  EXPECT_EQ(OverlayMetafile(image, reinterpret_cast<const QzMetafile*>(&notAMetafile), nullptr, group.slot()),
            QZ_ERROR_INVALID_METAFILE_HANDLE);
  EXPECT_TRUE(GroupsOf(image).empty());
}

// Three groups of one line each, with shift behaviours 1, 2 and 0.
void AddBehaviourGroups(const TestImage& image) {
  const QzPoint start = {1, 2}, end = {10, 20};
  // Runs through 1, 2, 0 as the loop goes over "kept", "moved" and "new".
  uint32_t behaviour = 1;
  for (const char* name : {"kept", "moved", "new"}) {
    // A failed ASSERT returns from this helper alone, which is why it must return void; the
    // calling test would go on.
    ASSERT_EQ(OverlayLine(image, &start, &end, &kRed, 1, GroupSlot(name).slot(), 0), QZ_OK);
    const QzOverlayProperties properties = AllBehaviours(behaviour);
    // Behaviour 0 is what a new group has already, so "new" is left as it was created.
    if (behaviour != 0) {
      ASSERT_EQ(SetOverlayProperties(image, NameList({name}).slot(), &properties), QZ_OK);
    }
    behaviour = behaviour == 1 ? 2 : 0;
  }
}

TEST(OverlayCopies, GroupsFollowTheirShiftBehaviour) {
  const TestImage source(QZ_IMAGE_RGB32, 32, 32), destination(QZ_IMAGE_RGB32, 32, 32);
  AddBehaviourGroups(source);
  // The group "old" must be gone afterwards: this copy replaces the destination's overlays, where
  // CopyImageOverlays would add to them.
  const QzRect box = {0, 0, 1, 1};
  ASSERT_EQ(OverlayRect(destination, &box, 0, &kRed, GroupSlot("old").slot()), QZ_OK);
  const QzPoint offset = {3, -1};
  ASSERT_EQ(ShiftAndDuplicateImOverlays(source, destination, &offset), QZ_OK);
  ASSERT_EQ(GroupNames(destination), (std::vector<std::string>{"kept", "moved"}));
  EXPECT_EQ(ValuesOf(ShapeAt(destination, 0, 0)), (std::vector<double>{1, 2, 10, 20}));
  // The offset (3, -1) is added to both ends: (1, 2) becomes (4, 1) and (10, 20) becomes (13, 19).
  // "kept" has its old values, and "new" was not copied.
  EXPECT_EQ(ValuesOf(ShapeAt(destination, 1, 0)), (std::vector<double>{4, 1, 13, 19}));
  EXPECT_EQ(GroupsOf(destination)[1].properties.shift, 2u);
  EXPECT_EQ(ShapeAt(destination, 1, 0).target, destination.get());

  // One image as both: the moved copy replaces the overlays.
  ASSERT_EQ(ShiftAndDuplicateImOverlays(source, source, &offset), QZ_OK);
  // The untouched group "kept" survives, "new" is dropped from the source itself, and the offset
  // is applied once although source and destination are the same image.
  ASSERT_EQ(GroupNames(source), (std::vector<std::string>{"kept", "moved"}));
  EXPECT_EQ(ValuesOf(ShapeAt(source, 1, 0)), (std::vector<double>{4, 1, 13, 19}));

  // A source without overlays leaves the destination without any, marked to go.
  ASSERT_EQ(ShiftAndDuplicateImOverlays(TestImage(QZ_IMAGE_RGB32, 2, 2), destination, &offset), QZ_OK);
  EXPECT_TRUE(GroupsOf(destination).empty());
  EXPECT_TRUE(MarkedForDisposal(destination));
}

TEST(OverlayCopies, ARotatedCopyLeavesOutWhatCannotBeTurned) {
  const TestImage source(QZ_IMAGE_RGB32, 32, 32), destination(QZ_IMAGE_RGB32, 32, 32);
  // Left and right are both 10, so this oval has no width.
  const QzRect flat = {10, 10, 10, 30};
  const QzPoint start = {1, 2}, end = {10, 20};
  const GroupSlot group("g");
  ASSERT_EQ(OverlayOval(source, &flat, 0, &kRed, group.slot()), QZ_OK);
  ASSERT_EQ(OverlayLine(source, &start, &end, &kRed, 1, group.slot(), 0), QZ_OK);
  const QzOverlayProperties turned = AllBehaviours(2);
  ASSERT_EQ(SetOverlayProperties(source, NameList({}).slot(), &turned), QZ_OK);

  ASSERT_EQ(RotateAndDuplicateImOverlays(source, destination, 45, 1, 0, 0), QZ_OK);
  // The oval is left out without failing the call, the line is still copied, and the source keeps
  // both items.
  ASSERT_EQ(GroupsOf(destination).at(0).items.size(), 1u);
  EXPECT_EQ(ShapeAt(destination, 0, 0).shape(), QZ_SHAPE_LINE);
  EXPECT_EQ(GroupsOf(source).at(0).items.size(), 2u);
}

// An oval whose turned outline would hold more values than a saved overlay can store is left out, found
// before its outline is built (that took seconds and gigabytes, or ended the process, and left overlays
// that could not be saved).
TEST(OverlayCopies, ARotatedCopyLeavesOutOvalsTooLargeForAPolygon) {
  const TestImage source(QZ_IMAGE_U8, 32, 32), destination(QZ_IMAGE_U8, 32, 32);
  // The widths are 2,000,000,000, 600,000,000 and, below, 80,000,000 pixels, while the ordinary
  // oval is 28 wide. The sizes step down so that different magnitudes are covered, and the thin
  // box is used for an arc rather than an oval.
  const QzRect huge = {-1000000000, 0, 1000000000, 10}, thin = {-300000000, 0, 300000000, 10};
  const QzRect unsaveable = {-40000000, 0, 40000000, 10}, ordinary = {2, 3, 30, 12};
  const GroupSlot group("g");
  ASSERT_EQ(OverlayOval(source, &huge, 0, &kRed, group.slot()), QZ_OK);
  ASSERT_EQ(OverlayArc(source, &thin, 10, 350, 0, &kRed, group.slot()), QZ_OK);
  ASSERT_EQ(OverlayOval(source, &unsaveable, 0, &kRed, group.slot()), QZ_OK);
  ASSERT_EQ(OverlayOval(source, &ordinary, 0, &kRed, group.slot()), QZ_OK);
  const QzOverlayProperties turned = AllBehaviours(2);
  ASSERT_EQ(SetOverlayProperties(source, NameList({}).slot(), &turned), QZ_OK);

  ASSERT_EQ(RotateAndDuplicateImOverlays(source, destination, 30, 1, 0, 0), QZ_OK);
  // The three large shapes are left out and the ordinary oval arrives as a polygon, while the
  // source keeps all four.
  ASSERT_EQ(GroupsOf(destination).at(0).items.size(), 1u);
  EXPECT_EQ(ShapeAt(destination, 0, 0).shape(), QZ_SHAPE_POLYGON);
  EXPECT_EQ(GroupsOf(source).at(0).items.size(), 4u);
  uint8_t* saved = nullptr;
  uint32_t size = 0;
  // Saving the copy shows that what was kept fits the saved form. The buffer belongs to the
  // caller, who gives it back with FreeRPCBuffer.
  ASSERT_EQ(Priv_SaveImageOverlay(destination, &saved, &size), QZ_OK);
  FreeRPCBuffer(saved);
}

TEST(OverlayCopies, PastingCarriesTheOverlaysMovedByThePositivePartOfTheOffset) {
  const TestImage source(QZ_IMAGE_RGB32, 8, 8), destination(QZ_IMAGE_RGB32, 32, 32);
  AddBehaviourGroups(source);
  const QzPoint offset = {-3, 4};
  // The destination comes first here and the source second, the reverse of the duplicating calls
  // above.
  ASSERT_EQ(ImageToImage(destination, source, nullptr, &offset, nullptr, 1), QZ_OK);
  ASSERT_EQ(GroupNames(destination), (std::vector<std::string>{"kept", "moved"}));
  // The offset (-3, 4) counts as (0, 4), so x stays and y grows by 4: 2 becomes 6 and 20 becomes
  // 24.
  EXPECT_EQ(ValuesOf(ShapeAt(destination, 1, 0)), (std::vector<double>{1, 6, 10, 24}));

  const TestImage plain(QZ_IMAGE_RGB32, 32, 32);
  // With the last argument 0 instead of 1 the pixels are pasted without the overlays.
  ASSERT_EQ(ImageToImage(plain, source, nullptr, &offset, nullptr, 0), QZ_OK);
  EXPECT_TRUE(GroupsOf(plain).empty());
}

TEST(OverlayCopies, ScalingDropsNewGroupsAndScalesThoseOfBehaviourTwo) {
  const TestImage image(QZ_IMAGE_RGB32, 32, 32);
  AddBehaviourGroups(image);
  // Centre (16, 16), inner radius 4, outer radius 8, and a sector from 0 to 90 degrees in
  // thousandths.
  const int32_t annulus[] = {16, 16, 4, 8, 0, 90000};
  ShapeStyle style;
  style.color = kBlue;
  auto ring = std::make_unique<OverlayShapeItem>(QZ_SHAPE_ANNULUS, std::span(annulus), style);
  // The item is built by hand rather than by an exported call, so its target has to be set here.
  ring->target = image;
  // Group 1 is "moved", with behaviour 2, so the annulus is scaled and not merely kept. The group
  // takes ownership of the item.
  FindImOverlayExtraInfo(*image)->groups[1].items.push_back(std::move(ring));
  ASSERT_EQ(ScaleImOverlays(image, 2, 0.5), QZ_OK);
  ASSERT_EQ(GroupNames(image), (std::vector<std::string>{"kept", "moved"}));
  EXPECT_EQ(ValuesOf(ShapeAt(image, 0, 0)), (std::vector<double>{1, 2, 10, 20}));
  // x is doubled and y halved: (1, 2) becomes (2, 1) and (10, 20) becomes (20, 10).
  EXPECT_EQ(ValuesOf(ShapeAt(image, 1, 0)), (std::vector<double>{2, 1, 20, 10}));
  const auto& moved = GroupsOf(image)[1].items;
  // The line that was there before plus four pieces makes five; the arcs come before the lines.
  ASSERT_EQ(moved.size(), 5u) << "the annulus became two arcs and two lines";
  EXPECT_EQ(ShapeAt(image, 1, 1).shape(), QZ_SHAPE_ARC);
  EXPECT_EQ(ShapeAt(image, 1, 4).shape(), QZ_SHAPE_LINE);
  for (const auto& item : moved) EXPECT_EQ(item->target, image.get()) << "what the annulus became draws here";

  const TestImage fresh(QZ_IMAGE_RGB32, 32, 32);
  const QzRect box = {1, 1, 5, 5};
  ASSERT_EQ(OverlayRect(fresh, &box, 0, &kRed, GroupSlot("a").slot()), QZ_OK);
  // The only group has behaviour 0 and is dropped, which leaves the overlays empty and marked.
  ASSERT_EQ(ScaleImOverlays(fresh, 2, 2), QZ_OK);
  EXPECT_TRUE(GroupsOf(fresh).empty());
  EXPECT_TRUE(MarkedForDisposal(fresh));
  EXPECT_EQ(ScaleImOverlays(TestImage(QZ_IMAGE_U8, 2, 2), 2, 2), QZ_OK);
}

// What a filled annulus in a group of scale behaviour 2 burns, after `ScaleImOverlays(1, 1)` or not.
std::vector<uint32_t> BurnedRing(uint32_t mode, double start, double end, bool scaled) {
  const TestImage image(QZ_IMAGE_RGB32, 40, 40);
  const uint32_t black = 0;
  // A black background makes every unpainted pixel read as 0. EXPECT is used because ASSERT cannot
  // appear in a function that returns a value.
  EXPECT_EQ(FillImage(image, &black), QZ_OK);
  const double annulus[] = {20, 20, 6, 14, start, end};
  ShapeStyle style;
  style.color = kRed;
  style.mode = mode;
  auto ring = std::make_unique<OverlayShapeItem>(QZ_SHAPE_ANNULUS, std::span(annulus), style);
  ring->target = image;
  // The image has no overlay data yet, so it must be created first. Behaviour 2 throughout keeps
  // the group when ScaleImOverlays runs.
  AddItemToGroup(GetOrCreateImOverlayExtraInfo(*image)->groups, {}, std::move(ring), {2, 2, 2, 2});
  if (scaled) {
    EXPECT_EQ(ScaleImOverlays(image, 1, 1), QZ_OK);
  }
  // Made without a size; merging gives it the size of the source, on which the callers' 40-pixel
  // row arithmetic depends.
  const TestImage burned(QZ_IMAGE_RGB32);
  EXPECT_EQ(MergeOverlays(image, burned, nullptr, 0, 1, nullptr), QZ_OK);
  std::vector<uint32_t> pixels = test::PixelValues<uint32_t>(burned);
  // Drops the top byte so that the values can be compared directly with kRed.
  for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
  return pixels;
}

TEST(OverlayCopies, AScaledFilledAnnulusKeepsItsHole) {
  for (uint32_t mode : {1u, 4u}) {
    // A whole ring and a sector from 30 to 200 degrees, each in both fill modes.
    for (const auto& [start, end] : {std::pair{0.0, 360000.0}, {30000.0, 200000.0}}) {
      const std::vector<uint32_t> ring = BurnedRing(mode, start, end, false);
      const std::vector<uint32_t> scaled = BurnedRing(mode, start, end, true);
      // The centre is in the hole, and the ring is in the colour, in both.
      EXPECT_NE(scaled[20 * 40 + 20], kRed) << mode << " " << start;
      // Row 20, column 20 of a 40 pixel wide image, the centre of the annulus.
      EXPECT_EQ(scaled[20 * 40 + 20], ring[20 * 40 + 20]) << mode << " " << start;
      int ringPixels = 0, differing = 0, holeDiffering = 0;
      for (size_t i = 0; i < ring.size(); ++i) {
        // The inner disc is painted in the complement colour all round, outside the sector too; only the
        // inner ends of the radial lines may lie on it.
        holeDiffering += ring[i] != 0 && ring[i] != kRed && scaled[i] != ring[i];
        // Must come after the hole count, which looks at pixels that are painted but not red;
        // skipping them earlier would leave that count at 0.
        if (ring[i] != kRed) continue;
        ++ringPixels;
        differing += scaled[i] != kRed;
      }
      // Guards against an empty burn, which would pass the comparisons below with nothing to
      // compare. The full ring covers about 3.14 * (196 - 36), or 503 pixels, and the sector about
      // 237.
      EXPECT_GT(ringPixels, 100) << mode << " " << start;
      EXPECT_LE(holeDiffering, 2) << mode << " " << start;
      // A whole ring covers the same pixels; a sector's straight edges may lie a pixel apart.
      if (start == 0) {
        EXPECT_EQ(differing, 0) << mode;
      } else {
        // One pixel in twenty may differ, about 11 for the sector.
        EXPECT_LE(differing, ringPixels / 20) << mode << " " << start;
      }
    }
  }
}

// Overlays whose coordinates reach far beyond the image burn in about the time of its pixels.
TEST(OverlayCopies, FarReachingShapesBurnInTheTimeOfTheImage) {
  const TestImage image(QZ_IMAGE_RGB32, 64, 48);
  // These boxes span the full int32 range, so their width of 4294967295 does not fit into an int32
  // itself.
  const QzRect huge = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, flat = {INT32_MIN, 0, INT32_MAX, 40};
  const QzPointF64 from = {-2e9, -2e9}, to = {2e9, 30};
  const GroupSlot group("far");
  ASSERT_EQ(OverlayArc(image, &huge, 0, 90, 0, &kRed, group.slot()), QZ_OK);
  ASSERT_EQ(OverlayArc(image, &flat, 10, 300, 2, &kRed, group.slot()), QZ_OK);
  ASSERT_EQ(OverlayArc2(image, &from, &to, 300, 60, 0, &kRed, group.slot(), 3, 0), QZ_OK);
  ASSERT_EQ(OverlayOval(image, &flat, 0, &kRed, group.slot()), QZ_OK);
  ASSERT_EQ(OverlayOval(image, &huge, 3, &kRed, group.slot()), QZ_OK);
  // The centre lies inside the image but both radii are far larger than it, so the ring itself
  // passes well outside.
  const double ring[] = {30, 20, 1e9, 2e9, 10000, 350000};
  ShapeStyle style;
  style.color = kBlue;
  auto annulus = std::make_unique<OverlayShapeItem>(QZ_SHAPE_ANNULUS, std::span(ring), style);
  annulus->target = image;
  AddItemToGroup(FindImOverlayExtraInfo(*image)->groups, {}, std::move(annulus), {2, 2, 2, 2});
  // The clock starts after the shapes are added, so just the two burns and the scaling between
  // them are timed.
  const auto start = std::chrono::steady_clock::now();
  const TestImage burned(QZ_IMAGE_RGB32);
  EXPECT_EQ(MergeOverlays(image, burned, nullptr, 0, 1, nullptr), QZ_OK);
  // Scaling by 1 drops the group "far", whose behaviour is 0, and breaks up the annulus. The
  // second merge therefore burns the pieces of the annulus.
  EXPECT_EQ(ScaleImOverlays(image, 1, 1), QZ_OK);
  EXPECT_EQ(MergeOverlays(image, burned, nullptr, 0, 1, nullptr), QZ_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(OverlayCopies, SavingGoesThroughThePrivateExportAndLoadingDoesNothing) {
  const TestImage image(QZ_IMAGE_RGB32, 16, 16);
  const QzRect box = {1, 1, 5, 5};
  ASSERT_EQ(OverlayRect(image, &box, 0, &kRed, GroupSlot("a").slot()), QZ_OK);
  uint8_t* data = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(Priv_SaveImageOverlay(image, &data, &size), QZ_OK);
  ASSERT_NE(data, nullptr);
  uint32_t version = 0;
  // The saved data opens with a four-byte version. It is copied out because a byte buffer need not
  // be aligned for a uint32_t.
  std::memcpy(&version, data, 4);
  EXPECT_EQ(version, 0x90000u);
  // More than the version alone must have been written, as the image has a rectangle to save.
  EXPECT_GT(size, 4u);
  FreeRPCBuffer(data);
  EXPECT_EQ(Priv_LoadImageOverlay(), QZ_OK);
}

}  // namespace
}  // namespace qz

// Declared outside the namespaces and with C linkage, so that it links to a function compiled as
// C.
extern "C" int RunOverlaysFromC(char* failure, size_t failureSize);

TEST(OverlayExports, BehaveAsDocumentedWhenCalledFromC) {
  // Starts as an empty string, so printing it is well defined even if the C side returns a
  // non-zero result without writing a message.
  char failure[256] = "";
  EXPECT_EQ(RunOverlaysFromC(failure, sizeof failure), 0) << failure;
}
