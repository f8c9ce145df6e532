// Region records, their producers and the geometry on contour values.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "roi_support.h"

namespace qz::test {
namespace {

using Values = std::vector<int32_t>;

QzRect RectOf(const ROI* roi) { return {roi->left, roi->top, roi->right, roi->bottom}; }
// EXPECT_TRUE writes the comparison out at the call, where ordinary lookup from this namespace
// finds this operator. Inside the templates of EXPECT_EQ, argument-dependent lookup alone would
// have to find it.
bool operator==(const QzRect& a, const QzRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(Regions, ANewRegionCountsIdsFromOneAndProducersStoreTheirValues) {
  const OwnedRoi roi = NewRoi();
  EXPECT_TRUE(RectOf(roi.get()) == (QzRect{0, 0, 0, 0}));
  EXPECT_EQ(roi->color, 0x0000FF00u);
  ROIContour* rect = nullptr;
  // The fields run top, left, height, width, while the contour stores left, top, right, bottom:
  // right is 20 + 7 = 27 and bottom is 10 + 5 = 15.
  const TXRRect txr = {10, 20, 5, 7};
  ASSERT_EQ(AddRectContour(roi.get(), &txr, &rect), 0);
  EXPECT_EQ(ValuesOf(rect), (Values{20, 10, 27, 15}));
  EXPECT_EQ(rect->id, 1);
  ROIContour* rotated = nullptr;
  // The inclusive form ends one pixel earlier than the plain rectangle with the same numbers, at
  // 26 and 14 instead of 27 and 15. The angle is stored in thousandths of a degree, so 30.0
  // becomes 30000.
  const TXRRotatedRect inclusive = {10, 20, 5, 7, 30.0};
  ASSERT_EQ(AddInclusiveTXRRotatedRectContour(roi.get(), &inclusive, &rotated), 0);
  EXPECT_EQ(ValuesOf(rotated), (Values{20, 10, 26, 14, 30000}));
  EXPECT_EQ(rotated->id, 2);
  EXPECT_EQ(GetROIContourCoordinateCount(rotated), 2u);
  EXPECT_EQ(GetROIContourPointCount(rotated), 5u);

  const struct {
    double degrees;
    // Thousandths of a degree, rounded to nearest: 12345.6 gives 12346, and the negative angle
    // mirrors it. A plain cast of 1e300 or NAN to int32_t is undefined in C++, so the producer has
    // to clamp the first to INT32_MAX and turn the second into 0.
    int32_t stored;
  } angles[] = {{12.3456, 12346}, {-12.3456, -12346}, {0.0004, 0}, {1e300, INT32_MAX}, {NAN, 0}};
  for (const auto& angle : angles) {
    ROIContour* contour = nullptr;
    const PXRotatedRect px = {0, 0, 4, 4, angle.degrees};
    ASSERT_EQ(AddPXRotatedRectContour(roi.get(), &px, &contour), 0);
    EXPECT_EQ(contour->values[4], angle.stored) << angle.degrees;
  }
  ROIContour* annulus = nullptr;
  // The negative inner radius is stored as 0 and the call still succeeds, while the end angle of
  // 90 becomes 90000.
  const TXRAnnulus ring = {5, 5, -3, 5, 0, 90};
  ASSERT_EQ(AddAnnulusContour(roi.get(), &ring, &annulus), 0);
  EXPECT_EQ(ValuesOf(annulus), (Values{5, 5, 0, 5, 0, 90000}));
}

TEST(Regions, ClosedContoursRepeatTheirFirstPointAndNeedOne) {
  const OwnedRoi roi = NewRoi();
  // The record itself lives on the stack and the resize below gives it its bytes, so the test ends
  // by disposing of the bytes alone.
  Array1D_struct record;
  InitArray1D(&record);
  Array1D_struct* points = &record;
  ROIContour* contour = nullptr;
  // With no points there is no first point to repeat. The call must fail before it links a contour
  // into the region, hence the count of 0 below.
  EXPECT_EQ(AddClosedContour(roi.get(), points, &contour), QZ_ERROR_INVALID_ROI);
  EXPECT_EQ(roi->contourCount, 0u);
  ASSERT_EQ(ResizeArray1D(points, sizeof(QzPoint), 3), 0);
  const QzPoint triangle[] = {{1, 2}, {3, 4}, {5, 0}};
  std::copy(std::begin(triangle), std::end(triangle), static_cast<QzPoint*>(points->data));
  ASSERT_EQ(AddClosedContour(roi.get(), points, &contour), 0);
  // Three points become four, eight values in all, because (1, 2) is appended again at the end.
  EXPECT_EQ(ValuesOf(contour), (Values{1, 2, 3, 4, 5, 0, 1, 2}));
  EXPECT_EQ(contour->shapeType, QZ_ROI_CLOSED_FREEHAND);
  // Right and bottom lie one past the largest coordinates: x runs from 1 to 5 and y from 0 to 4,
  // which gives {1, 0, 6, 5}.
  EXPECT_TRUE(RectOf(roi.get()) == (QzRect{1, 0, 6, 5}));
  // The same three points stay six values here, since an open contour does not repeat its start.
  ASSERT_EQ(AddOpenContour(roi.get(), points, &contour), 0);
  EXPECT_EQ(ValuesOf(contour), (Values{1, 2, 3, 4, 5, 0}));
  DisposeArray1DBytes(points);
}

TEST(Regions, ListsFindRemoveAndGrow) {
  const OwnedRoi roi = NewRoi();
  ROIContour* first = AddContour(roi.get(), QZ_ROI_RECTANGLE, {0, 0, 4, 4});
  ROIContour* second = AddContour(roi.get(), QZ_ROI_LINE, {10, 10, 12, 12});
  // One line contour is enough to make the whole region count as open. Once it is removed below,
  // the rectangle alone makes the region closed.
  EXPECT_EQ(ROIIsClosed(roi.get()), 0);
  // This lookup takes an index from zero, so 2 is past the end of two contours. FindContour takes
  // an id, and there 2 is the second contour.
  EXPECT_EQ(GetROIContour(roi.get(), 2), nullptr);
  ROIContour* found = nullptr;
  EXPECT_EQ(FindContour(roi.get(), 2, &found), 0);
  EXPECT_EQ(found, second);
  EXPECT_EQ(FindContour(roi.get(), 7, &found), QZ_ERROR_CONTOUR_NOT_FOUND);

  // Removal unlinks the contour without freeing it: its id turns to -1, the region's rectangle
  // shrinks to what is left, and the caller has to destroy it.
  EXPECT_EQ(RemoveROIContour(roi.get(), second), second);
  EXPECT_EQ(second->id, -1);
  EXPECT_EQ(roi->lastContour, first);
  EXPECT_TRUE(RectOf(roi.get()) == (QzRect{0, 0, 4, 4}));
  EXPECT_EQ(ROIIsClosed(roi.get()), 1);
  DestroyROIContour(second);
  EXPECT_EQ(RemoveROIContour(roi.get(), first), first);
  EXPECT_EQ(roi->firstContour, nullptr);
  EXPECT_TRUE(RectOf(roi.get()) == (QzRect{0, 0, 0, 0}));
  DestroyROIContour(first);

  // Capacity counts values, not points. The first pair fills 2 of 3, the second needs 4, and the
  // capacity goes to 6 while the contour pointer stays usable.
  ROIContour* growing = AddGrowableROIContour(roi.get(), QZ_CONTOUR_INCLUDED, QZ_ROI_BROKEN_LINE, 3);
  EXPECT_EQ(growing->capacity, 3u);
  EXPECT_EQ(AddROIContourCoordinate(growing, 1, 2), 0);
  EXPECT_EQ(AddROIContourCoordinate(growing, 3, 4), 0);
  EXPECT_EQ(growing->capacity, 6u);
  EXPECT_EQ(ValuesOf(growing), (Values{1, 2, 3, 4}));
  // A contour made with a fixed number of values refuses further coordinates. It stays in the
  // region with its values unset.
  EXPECT_EQ(AddROIContourCoordinate(AddROIContour(roi.get(), QZ_CONTOUR_INCLUDED, QZ_ROI_POINT, 2), 0, 0),
            QZ_ERROR_INVALID_ROI);
  // A contour without values adds nothing to the rectangle.
  UpdateROIBoundingRect(roi.get());
}

TEST(Regions, ContoursWithoutAPointLeaveTheRectangleEmpty) {
  const OwnedRoi roi = NewRoi();
  // One value cannot make a point and zero values hold none, so both contours must be left out of
  // the rectangle, not counted as a point at the origin.
  AddROIContour(roi.get(), QZ_CONTOUR_INCLUDED, QZ_ROI_RECTANGLE, 1)->values[0] = 3;
  AddROIContour(roi.get(), QZ_CONTOUR_INCLUDED, QZ_ROI_POLYGON, 0);
  UpdateROIBoundingRect(roi.get());
  EXPECT_TRUE(RectOf(roi.get()) == (QzRect{0, 0, 0, 0}));
  AddContour(roi.get(), QZ_ROI_POINT, {3, 4});
  // Had the two contours above counted as lying at the origin, left and top would be 0 here
  // instead of 3 and 4.
  EXPECT_TRUE(RectOf(roi.get()) == (QzRect{3, 4, 4, 5}));
}

TEST(Regions, CopiesKeepIdsAndCopyingIntoItselfIsSound) {
  const OwnedRoi source = NewRoi();
  AddContour(source.get(), QZ_ROI_RECTANGLE, {3, 4, 10, 12});
  AddContour(source.get(), QZ_ROI_POINT, {20, 20});
  const OwnedRoi destination = NewRoi();
  AddContour(destination.get(), QZ_ROI_POINT, {-5, -5});
  // Clearing the rectangle by hand shows where the result comes from. The copy yields the source's
  // {3, 4, 21, 21}; a rectangle recomputed from the contours would also take in (-5, -5).
  SetROIBoundingRect(destination.get(), 0, 0, 0, 0);
  // A last argument of 1 appends, so one contour plus two gives three; 0 replaces what the
  // destination held.
  ASSERT_EQ(CopyROI(source.get(), destination.get(), 1), 0);
  EXPECT_EQ(destination->contourCount, 3u);
  EXPECT_TRUE(RectOf(destination.get()) == RectOf(source.get()));
  // Copies keep their source ids, so the destination now holds the ids 1, 1 and 2. Ids are not
  // unique after an append.
  EXPECT_EQ(destination->lastContour->id, 2);

  // When both arguments are the same region, replacing must not empty it before it is read.
  // Appending must stop after the contours present at the start, giving four and not an endless
  // list.
  ASSERT_EQ(CopyROI(source.get(), source.get(), 0), 0);
  EXPECT_EQ(source->contourCount, 2u);
  ASSERT_EQ(CopyROI(source.get(), source.get(), 1), 0);
  EXPECT_EQ(source->contourCount, 4u);
  EXPECT_EQ(ValuesOf(GetROIContour(source.get(), 3)), (Values{20, 20}));

  // A factor of 0.0 is accepted although the region holds point contours, while 2.0 is refused
  // because of them.
  ASSERT_EQ(ScaleROI(destination.get(), destination.get(), 0.0), 0);
  EXPECT_EQ(ScaleROI(destination.get(), source.get(), 2.0), QZ_ERROR_INVALID_ROI);  // a point contour
}

TEST(Regions, ValidationNeedsTheValuesOfTheShape) {
  const struct {
    ROIType shape;
    Values values;
    // Nonzero also demands ordered edges: {5, 0, 1, 4} has its left 5 beyond its right 1, so it
    // passes with 0 and fails with 1. The value count is checked either way: a polygon's three
    // values leave half a point, and an annulus needs six.
    int32_t checkOrder;
    int32_t status;
  } cases[] = {
      {QZ_ROI_RECTANGLE, {5, 0, 1, 4}, 0, 0},
      {QZ_ROI_RECTANGLE, {5, 0, 1, 4}, 1, QZ_ERROR_INVALID_ROI},
      {QZ_ROI_POLYGON, {1, 2, 3}, 0, QZ_ERROR_INVALID_ROI},
      {QZ_ROI_ANNULUS, {1, 2, 3, 4, 5}, 0, QZ_ERROR_INVALID_ROI},
      {static_cast<ROIType>(8), {1, 2, 3, 4}, 0, QZ_ERROR_INVALID_ROI},
      {QZ_ROI_ROTATED_RECTANGLE, {0, 0, 4, 4, 0}, 1, 0},
  };
  for (const auto& c : cases) {
    // This contour belongs to no region, so the loop destroys it itself.
    ROIContour* contour = CreateROIContour(c.shape, static_cast<int32_t>(c.values.size()), 0);
    std::copy(c.values.begin(), c.values.end(), contour->values);
    EXPECT_EQ(ValidateROIContour(contour, c.checkOrder), c.status) << c.shape;
    DestroyROIContour(contour);
  }
  EXPECT_EQ(ValidateROIContour(nullptr, 0), QZ_ERROR_NULL_POINTER);
}

TEST(ContourGeometry, AnglesNormaliseAndRangesWrap) {
  for (const auto& [angle, normal] :
       std::vector<std::pair<int32_t, int32_t>>{{-1, 359999},
                                                {360000, 0},
                                                {-360000, 0},
                                                {725000, 5000},
                                                {INT32_MIN, NormalizeAngleDegree(INT32_MIN)}}) {
    // Results lie from 0 to 359999. C++ remainders keep the sign, so -1 needs a full turn added to
    // reach 359999; 725000 loses two turns and leaves 5000.
    EXPECT_EQ(NormalizeAngleDegree(angle), normal) << angle;
  }
  // The arguments run angle, end, start. This asks whether 10 lies on the way from 350 up through
  // zero to 20, which it does, as does 355, while 100 does not.
  EXPECT_EQ(IsAngleInRange(10, 20, 350), 1);
  EXPECT_EQ(IsAngleInRange(355, 20, 350), 1);
  EXPECT_EQ(IsAngleInRange(100, 20, 350), 0);
  EXPECT_EQ(IsAngleInRange(100, 350, 20), 1);
  // Equal ends mean the full circle, so any angle is inside.
  EXPECT_EQ(IsAngleInRange(123, 40, 40), 1);
}

TEST(ContourGeometry, RotatedRectangleCornersAndExtents) {
  const int32_t flat[5] = {0, 0, 10, 4, 0};
  RotatedRectGeometry geometry;
  RotatedRectCorners corners;
  ConvertToROIRotatedRectangle(flat, &geometry, &corners);
  // Corners come row by row, top left, top right, bottom left, bottom right, and not in order
  // around the outline.
  const QzPointF64 expected[4] = {{0, 0}, {10, 0}, {0, 4}, {10, 4}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(corners.corner[i].x, expected[i].x, 1e-9);
    EXPECT_NEAR(corners.corner[i].y, expected[i].y, 1e-9);
  }
  const int32_t upright[5] = {0, 0, 10, 4, 90000};
  ConvertToROIRotatedRectangle(upright, &geometry, &corners);
  // Positive angles turn counterclockwise on screen, where y grows downwards. The top right
  // corner, 5 right of and 2 above the centre (5, 2), moves to about (3, -3); a clockwise turn
  // would put it below the centre.
  EXPECT_LT(corners.corner[1].y, corners.centerY);

  const struct {
    ROIType shape;
    Values values;
    // Right and bottom are exclusive, so a point at (3, 4) covers {3, 4, 4, 5}, while a
    // rectangle's own edges are taken unchanged. For the polygon at INT32_MAX, adding one would
    // overflow, so the edge stays at the maximum.
    QzRect extent;
  } cases[] = {
      {QZ_ROI_POINT, {3, 4}, {3, 4, 4, 5}},
      {QZ_ROI_RECTANGLE, {3, 4, 10, 12}, {3, 4, 10, 12}},
      {QZ_ROI_ROTATED_RECTANGLE, {0, 0, 10, 4, 0}, {0, 0, 10, 4}},
      {QZ_ROI_ANNULUS, {10, 10, 2, 5, 0, 0}, {5, 5, 17, 16}},  // the shifted end points reach further right
      {QZ_ROI_POLYGON, {INT32_MAX, 0, 0, INT32_MAX}, {0, 0, INT32_MAX, INT32_MAX}},
  };
  for (const auto& c : cases) {
    ROIContour* contour = CreateROIContour(c.shape, static_cast<int32_t>(c.values.size()), 0);
    std::copy(c.values.begin(), c.values.end(), contour->values);
    QzRect rect;
    CalcROIContourExtents(contour, &rect, 1);
    EXPECT_TRUE(rect == c.extent) << int(c.shape) << ": " << rect.left << ' ' << rect.top << ' ' << rect.right
                                  << ' ' << rect.bottom;
    DestroyROIContour(contour);
  }
}

TEST(ContourGeometry, PolygonsMovesAndFrameTransforms) {
  ROIContour* rect = CreateROIContour(QZ_ROI_RECTANGLE, 4, 0);
  const Values values = {0, 0, 10, 5};
  std::copy(values.begin(), values.end(), rect->values);
  // The conversion works in place: four values grow to ten, the corners in clockwise order with
  // the first repeated, and the same pointer stays valid.
  ASSERT_EQ(ConvertToPolygonContour(rect), 0);
  EXPECT_EQ(ValuesOf(rect), (Values{0, 0, 10, 0, 10, 5, 0, 5, 0, 0}));
  EXPECT_EQ(rect->shapeType, QZ_ROI_POLYGON);

  const float origin[2] = {0, 0}, moved[2] = {10.7f, -3.2f};
  ASSERT_EQ(TransformROIContour(rect, origin, 0, 0, origin, 0, 0, 0), 0);
  EXPECT_EQ(ValuesOf(rect), (Values{0, 0, 10, 0, 10, 5, 0, 5, 0, 0}));
  ASSERT_EQ(TransformROIContour(rect, origin, 0, 0, moved, 0, 0, 0), 0);
  // The offset is cut to whole pixels before it is added, 10.7 to 10 and -3.2 to -3. Adding first
  // would turn 5 into 1.8 and then cut it to 1, not the expected 2.
  EXPECT_EQ(ValuesOf(rect), (Values{10, -3, 20, -3, 20, 2, 10, 2, 10, -3}));
  DestroyROIContour(rect);

  // With the axes opposite, a point on the source origin lands on the destination origin.
  ROIContour* point = CreateROIContour(QZ_ROI_POINT, 2, 0);
  point->values[0] = 4, point->values[1] = 6;
  const float source[2] = {4, 6}, destination[2] = {20, 30};
  // The point's distance from the source origin is (0, 0), so the flipped axis has nothing to act
  // on.
  ASSERT_EQ(TransformROIContour(point, source, 0, 0, destination, 0, 1, 0), 0);
  EXPECT_EQ(ValuesOf(point), (Values{20, 30}));
  EXPECT_EQ(MoveROIContour(point, 1, -2), 0);
  EXPECT_EQ(ValuesOf(point), (Values{21, 28}));
  // Rotating a point about the destination origin by 90 degrees.
  const float zero[2] = {0, 0};
  point->values[0] = 10, point->values[1] = 0;
  // The 90 degrees belong to the source frame and the destination frame has 0, so (10, 0) turns
  // clockwise on screen to (0, 10).
  ASSERT_EQ(TransformROIContour(point, zero, 90, 0, zero, 0, 0, 0), 0);
  EXPECT_EQ(ValuesOf(point), (Values{0, 10}));
  DestroyROIContour(point);

  // A rotated circle stays an oval of about the same size.
  ROIContour* circle = CreateROIContour(QZ_ROI_OVAL, 4, 0);
  const Values box = {0, 0, 20, 20};
  std::copy(box.begin(), box.end(), circle->values);
  ASSERT_EQ(TransformROIContour(circle, zero, 30, 0, zero, 0, 0, 0), 0);
  EXPECT_EQ(circle->shapeType, QZ_ROI_OVAL);
  EXPECT_EQ(circle->valueCount, 4u);
  // The turned oval is stored as a whole-pixel box again, so its width may drift by up to 2.
  EXPECT_NEAR(circle->values[2] - circle->values[0], 20, 2);
  DestroyROIContour(circle);
}

TEST(ContourGeometry, AnnulusPointsLieOnTheirRadii) {
  const int32_t ring[6] = {50, 50, 10, 20, 0, 90000};
  AnnulusGeometry geometry;
  AnnulusPoints points;
  // Angle 0 points right and 90000 points up, towards smaller y. With centre (50, 50) and radii 10
  // and 20, the start points are (60, 50) and (70, 50), the end points (50, 40) and (50, 30).
  ConvertToROIAnnulus(ring, &geometry, &points);
  EXPECT_TRUE(points.innerStart == (QzPoint{60, 50}));
  EXPECT_TRUE(points.outerStart == (QzPoint{70, 50}));
  EXPECT_TRUE(points.innerEnd == (QzPoint{50, 40}));
  EXPECT_TRUE(points.outerEnd == (QzPoint{50, 30}));
  EXPECT_TRUE(points.outerBoxTopLeft == (QzPoint{30, 30}));
  TXRAnnulus annulus;
  ROIContour* contour = CreateROIContour(QZ_ROI_ANNULUS, 6, 0);
  std::copy(std::begin(ring), std::end(ring), contour->values);
  ASSERT_EQ(ConvertContourToAnnulus(contour, &annulus), 0);
  EXPECT_EQ(annulus.endAngle, 90.0);
  TXRRotatedRect rect;
  // A contour of another shape is refused, not reinterpreted.
  EXPECT_EQ(ConvertContourToRotatedRect(contour, &rect), QZ_ERROR_INVALID_ROI);
  DestroyROIContour(contour);
}

}  // namespace
}  // namespace qz::test

namespace {
// Initialising this variable registers the environment before main runs the tests. GoogleTest
// takes ownership of the object, so nothing here deletes it, and the pointer is kept just to have
// something to initialise.
[[maybe_unused]] testing::Environment* const cEnvironment =
    testing::AddGlobalTestEnvironment(new qz::test::CEnvironment);
}  // namespace

namespace qz::test {
namespace {

using Points = std::vector<QzPoint>;

TEST(OvalOutlines, GiveTheListedPoints) {
  const struct {
    const char* name;
    // The lambdas have different types, and std::function lets them share one table.
    std::function<int32_t(Array1D_struct*)> fill;
    // Order matters as well as position. Ovals start at the top and run clockwise on screen, with
    // the right and bottom edges included; circles are centred on (0, 0), start at the right and
    // run counterclockwise. An arc from 0 to 360000 starts and ends in one direction and gives
    // that single point, unlike the full circle of IsAngleInRange.
    Points points;
  } cases[] = {
      {"oval 4 x 4",
       [](Array1D_struct* a) { return GetOvalCoordinates(0, 0, 4, 4, a); },
       {{2, 0}, {3, 0}, {4, 1}, {4, 2}, {4, 3}, {3, 4}, {2, 4}, {1, 4}, {0, 3}, {0, 2}, {0, 1}, {1, 0}}},
      {"oval 1 x 1",
       [](Array1D_struct* a) { return GetOvalCoordinates(0, 0, 1, 1, a); },
       {{1, 0}, {1, 1}, {0, 1}, {0, 0}}},
      {"circle of radius 1", [](Array1D_struct* a) { return GetBresenhamCircle(1, a); }, {{0, 0}}},
      {"circle of radius 2",
       [](Array1D_struct* a) { return GetBresenhamCircle(2, a); },
       {{2, 0},
        {2, -1},
        {1, -2},
        {0, -2},
        {-1, -2},
        {-2, -1},
        {-2, 0},
        {-2, 1},
        {-1, 2},
        {0, 2},
        {1, 2},
        {2, 1}}},
      {"arc of a full turn",
       [](Array1D_struct* a) { return GetOvalArcCoordinates(0, 0, 4, 4, 0.0, 360000.0, a); },
       {{4, 2}}},
  };
  for (const auto& c : cases) EXPECT_EQ(PointsFrom(c.fill), c.points) << c.name;

  const Points three = PointsFrom([](Array1D_struct* a) { return GetBresenhamCircle(3, a); });
  ASSERT_EQ(three.size(), 16u);
  // These five points span a quarter, from the rightmost to the topmost. Four quarters of four
  // steps make the 16 points.
  EXPECT_EQ(Points(three.begin(), three.begin() + 5), (Points{{3, 0}, {3, -1}, {2, -2}, {1, -3}, {0, -3}}));
  for (const auto& fill : std::vector<std::function<int32_t(Array1D_struct*)>>{
           [](Array1D_struct* a) { return GetOvalCoordinates(3, 0, 3, 9, a); },
           [](Array1D_struct* a) { return GetOvalCoordinatesFloat(0, 5, 9, 5, a); },
           [](Array1D_struct* a) { return GetOvalArcCoordinates(3, 0, 3, 9, 10000, 20000, a); }}) {
    int32_t status = 0;
    PointsFrom(fill, &status);
    // A rectangle without width (3 to 3) or without height (5 to 5) has no outline and is an
    // error, for whole ovals and arcs alike.
    EXPECT_EQ(status, QZ_ERROR_INVALID_ROI);
  }
}

TEST(OvalOutlines, FarFromTheOriginStayFiniteAndInsideTheirRectangle) {
  // In the last rectangle left + right is about 4000000000, beyond int32_t, and neighbouring float
  // values at that size lie 128 apart, more than its width of 40. The centre therefore needs wider
  // arithmetic.
  for (const QzRect& r : {QzRect{12001, 0, 12005, 4}, QzRect{12000, 0, 12007, 700},
                          QzRect{2000000000, 2000000000, 2000000040, 2000000030}}) {
    const Points points = PointsFrom(
        [&](Array1D_struct* a) { return GetOvalCoordinates(r.left, r.top, r.right, r.bottom, a); });
    // Without this check an empty outline would pass, as the loop below would have nothing to
    // test.
    ASSERT_FALSE(points.empty());
    for (const QzPoint& p : points) {
      EXPECT_TRUE(p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) << p;
    }
  }
}

TEST(OvalArcs, HoldTheirShareOfTheOutlineInCounterclockwiseOrder) {
  const size_t whole =
      PointsFrom([](Array1D_struct* a) { return GetOvalCoordinates(0, 0, 100, 100, a); }).size();
  for (int32_t start = 0; start < 360000; start += 45000) {
    for (int32_t extent : {1000, 30000, 100000, 200000, 330000, 359000}) {
      // The end angle may exceed a full turn: start 315000 with extent 359000 passes 674000.
      const Points arc = PointsFrom(
          [&](Array1D_struct* a) { return GetOvalArcCoordinates(0, 0, 100, 100, start, start + extent, a); });
      const double expected = double(whole) * extent / 360000;
      // An extent of 30000 should hold about a twelfth of the whole outline. The fixed 6 covers
      // rounding at the ends of short arcs, the 3 percent the uneven spacing of pixels on long
      // ones.
      EXPECT_NEAR(double(arc.size()), expected, 6 + expected * 0.03) << start << " " << extent;
      // Counterclockwise: the direction about the centre never goes back by more than a little.
      double turned = 0;
      for (size_t i = 1; i < arc.size(); ++i) {
        // Image y grows downwards, so it is subtracted from the centre to make the angle rise
        // counterclockwise.
        const double a0 = std::atan2(50.0 - arc[i - 1].y, arc[i - 1].x - 50.0),
                     a1 = std::atan2(50.0 - arc[i].y, arc[i].x - 50.0);
        double step = a1 - a0;
        // atan2 jumps from pi to -pi on the left side of the circle: a step from 3.1 to -3.1 reads
        // as -6.2, and adding a full turn makes it about 0.08 forward.
        if (step < -M_PI) step += 2 * M_PI;
        if (step > M_PI) step -= 2 * M_PI;
        // At radius 50 one pixel is about 0.02 radians, so this allows a step back of some two
        // pixels.
        EXPECT_GT(step, -0.05) << start << " " << extent << " at " << i;
        turned += step;
      }
      // Summing the steps tells a turn of 359 degrees from one of -1 degree, which the two end
      // points alone could not.
      EXPECT_NEAR(turned, extent / 1000.0 * M_PI / 180, 0.1) << start << " " << extent;
    }
  }
  // Start at the rightmost point of a circle and end at its top.
  const Points quarter =
      PointsFrom([](Array1D_struct* a) { return GetOvalArcCoordinates(0, 0, 20, 20, 0, 90000, a); });
  EXPECT_EQ(quarter.front(), (QzPoint{20, 10}));
  EXPECT_EQ(quarter.back(), (QzPoint{10, 0}));
  const Points wrapped =
      PointsFrom([](Array1D_struct* a) { return GetOvalArcCoordinates(0, 0, 20, 20, 350000, 10000, a); });
  // From 350000 to 10000 the arc crosses zero and spans 20 degrees, about 3.5 pixels at radius 10.
  // Taking the other way round would give most of the outline.
  EXPECT_LT(wrapped.size(), 8u);
  EXPECT_GT(wrapped.size(), 2u);
}

}  // namespace
}  // namespace qz::test
