/*
 * Converts regions to the host's PXROI form and back, and checks both the data and the host's
 * handle counts. MakeRegion and ContoursOf handle the library's linked contours, while Values,
 * Elements and ContoursIn build and read the host's arrays. ConvertToPXROI makes a new coordinate
 * array for each contour, which DisposePXROI or the next conversion gives back.
 * ConvertToBoundedPXROI fills arrays that are already there and must neither make nor dispose of a
 * handle.
 */
#include <memory>
#include <vector>

#include "host_support.h"
#include "qzocore/host_regions.h"

namespace qz::testing {
namespace {

struct Contour {
  int32_t contourType;
  int32_t shapeType;
  std::vector<int32_t> values;
  bool operator==(const Contour&) const = default;
};

struct RegionDeleter {
  void operator()(ROI* roi) const { DestroyROI(roi); }
};
using Region = std::unique_ptr<ROI, RegionDeleter>;

// The coordinates are written straight into the added contours, so the bounding rectangle is
// brought up to date once, after the last of them.
Region MakeRegion(const std::vector<Contour>& contours) {
  Region roi(CreateROI());
  for (const Contour& c : contours) {
    ROIContour* added =
        AddROIContour(roi.get(), static_cast<ContourType>(c.contourType), static_cast<ROIType>(c.shapeType),
                      static_cast<uint32_t>(c.values.size()));
    std::copy(c.values.begin(), c.values.end(), added->values);
  }
  UpdateROIBoundingRect(roi.get());
  return roi;
}

std::vector<Contour> ContoursOf(const ROI* roi) {
  std::vector<Contour> contours;
  for (const ROIContour* c = roi->firstContour; c; c = c->next) {
    contours.push_back({static_cast<int32_t>(c->contourType),
                        static_cast<int32_t>(c->shapeType),
                        {c->values, c->values + c->valueCount}});
  }
  return contours;
}

// These hold 4, 8, 6 and 5 values. The polygon's 8 are the most, and they set the room that the
// bounded tests need.
const std::vector<Contour> kContours = {
    {QZ_CONTOUR_INCLUDED, QZ_ROI_RECTANGLE, {2, 3, 10, 12}},
    {QZ_CONTOUR_EXCLUDED, QZ_ROI_POLYGON, {4, 4, 8, 4, 6, 9, 4, 4}},
    {7, QZ_ROI_ANNULUS, {20, 20, 3, 8, 0, 90000}},
    {QZ_CONTOUR_INCLUDED, QZ_ROI_ROTATED_RECTANGLE, {-5, 1, 5, 6, 45000}},
};

// TearDown disposes of the handles the test made and then allows no live handle at all. Coordinate
// arrays made by the library are not in owned, so a test has to have them released before it ends.
class RegionExports : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const QzHostHandle handle : owned) host.Dispose(handle);
    host.ExpectCleanBooks();
  }

  QzHostHandle Keep(QzHostHandle handle) {
    owned.push_back(handle);
    return handle;
  }

  // A host array of i32 with room for `room` values after its count.
  QzHostHandle Values(const std::vector<int32_t>& values, size_t room = 0) {
    return Keep(host.NewI32Array(values, room));
  }

  // The block is a 4-byte count, 4 bytes of alignment, then 16 bytes an element: two i32 and a
  // handle. The coordinate handles are copied in as they are, so they stay in owned and are
  // disposed there.
  QzHostHandle Elements(std::vector<PX_ROIContour_struct> elements, size_t room = 0) {
    QzHostHandle handle = Keep(host.NewHandle(8 + 16 * std::max(room, elements.size())));
    const auto count = static_cast<int32_t>(elements.size());
    std::memcpy(*handle, &count, 4);
    if (!elements.empty()) std::memcpy(*handle + 8, elements.data(), 16 * elements.size());
    return handle;
  }

  // Both outer arrays exist with a count of 0. They belong to the test, and the conversions resize
  // or fill them in place.
  PXROI EmptyValue() { return {Values({}), Elements({})}; }

  static std::vector<int32_t> ValuesIn(QzHostHandle handle) {
    const auto count = CountOf<int32_t>(handle);
    std::vector<int32_t> values(static_cast<size_t>(count));
    if (count > 0) std::memcpy(values.data(), *handle + 4, 4 * values.size());
    return values;
  }

  static std::vector<PX_ROIContour_struct> ElementsIn(QzHostHandle handle) {
    std::vector<PX_ROIContour_struct> elements(static_cast<size_t>(CountOf<int32_t>(handle)));
    if (!elements.empty()) std::memcpy(elements.data(), *handle + 8, 16 * elements.size());
    return elements;
  }

  static std::vector<Contour> ContoursIn(const PXROI& value) {
    std::vector<Contour> contours;
    for (const PX_ROIContour_struct& e : ElementsIn(value.contours)) {
      contours.push_back(
          {e.contourType, e.shapeType, e.values ? ValuesIn(e.values) : std::vector<int32_t>{}});
    }
    return contours;
  }

  const TestHost host;
  std::vector<QzHostHandle> owned;
};

TEST_F(RegionExports, RoundTripKeepsTypesValuesAndOrderUnderEitherThreadCore) {
  for (const uint32_t core : {0u, 1u}) {
    SetThreadCore(core);
    Region roi = MakeRegion(kContours);
    // The colour has no place in the host form: the region that comes back is expected to have the
    // default colour, not this one.
    SetROIColor(roi.get(), std::array<uint32_t, 1>{0x123456}.data());
    PXROI value = EmptyValue();

    ASSERT_EQ(ConvertToPXROI(roi.get(), &value), QZ_OK) << core;
    EXPECT_EQ(ValuesIn(value.rectangle),
              (std::vector<int32_t>{roi->left, roi->top, roi->right, roi->bottom}));
    EXPECT_EQ(ContoursIn(value), kContours) << core;

    const Region back(CreateFromPXROI(&value));
    ASSERT_NE(back, nullptr) << core;
    EXPECT_EQ(ContoursOf(back.get()), kContours);
    EXPECT_EQ(std::tie(back->left, back->top, back->right, back->bottom),
              std::tie(roi->left, roi->top, roi->right, roi->bottom));
    int32_t id = 1;
    for (const ROIContour* c = back->firstContour; c; c = c->next, ++id) {
      EXPECT_EQ(c->id, id);
      EXPECT_EQ(c->color, QZ_DEFAULT_CONTOUR_COLOR);
    }

    // A second conversion into the same value gives the earlier coordinate arrays back.
    const uint64_t before = host.Counts().liveHandles;
    const Region smaller = MakeRegion({kContours[1]});
    ASSERT_EQ(ConvertToPXROI(smaller.get(), &value), QZ_OK);
    EXPECT_EQ(ContoursIn(value), std::vector<Contour>{kContours[1]});
    // The four arrays of the first conversion go and one for the polygon comes, so the count falls
    // by 4 - 1 = 3.
    EXPECT_EQ(host.Counts().liveHandles, before - kContours.size() + 1);

    // Disposing releases the coordinate arrays but only empties the two outer ones, which stay
    // readable here and are disposed in TearDown.
    DisposePXROI(&value);
    EXPECT_EQ(ValuesIn(value.rectangle), std::vector<int32_t>{});
    EXPECT_EQ(CountOf<int32_t>(value.contours), 0);
    // Starts at 9, which is neither core, so the read has to set it. Region calls must leave the
    // thread's core as it was.
    uint32_t now = 9;
    GetThreadCore(&now);
    EXPECT_EQ(now, core);
  }
  // Puts the thread back on core 1 for the tests that follow in this process.
  SetThreadCore(1);
}

TEST_F(RegionExports, RegionWithoutContoursEmptiesTheValue) {
  const Region none(CreateROI());
  PXROI value = EmptyValue();
  const Region some = MakeRegion(kContours);
  ASSERT_EQ(ConvertToPXROI(some.get(), &value), QZ_OK);
  ASSERT_EQ(ConvertToPXROI(none.get(), &value), QZ_OK);
  EXPECT_EQ(ValuesIn(value.rectangle), std::vector<int32_t>{});
  EXPECT_EQ(CountOf<int32_t>(value.contours), 0);

  PXROI bounded = {Values({1, 2, 3, 4}), Elements({})};
  ASSERT_EQ(ConvertToBoundedPXROI(none.get(), &bounded), QZ_OK);
  // The bounded form writes four zeros over the old rectangle, where the unbounded form above left
  // it with no values.
  EXPECT_EQ(ValuesIn(bounded.rectangle), (std::vector<int32_t>{0, 0, 0, 0}));

  const Region back(CreateFromPXROI(&value));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->contourCount, 0u);
  EXPECT_EQ(std::tie(back->left, back->top, back->right, back->bottom), std::make_tuple(0, 0, 0, 0));
}

TEST_F(RegionExports, CreateFromPXROIRefusesWhatIsNoRegion) {
  const QzHostHandle first = Values({1, 2, 5, 6});
  const struct {
    const char* what;
    std::vector<PX_ROIContour_struct> elements;
  } kCases[] = {
      {"unknown shape", {{0, 8, Values({1, 2, 3, 4})}}},
      {"odd polygon", {{0, QZ_ROI_POLYGON, Values({1, 2, 3, 4, 5})}}},
      {"too few values", {{0, QZ_ROI_RECTANGLE, Values({1, 2, 3})}}},
      {"no coordinate array after one with values",
       {{0, QZ_ROI_RECTANGLE, first}, {0, QZ_ROI_RECTANGLE, nullptr}}},
  };
  for (const auto& c : kCases) {
    const PXROI value = {nullptr, Elements(c.elements)};
    EXPECT_EQ(CreateFromPXROI(&value), nullptr) << c.what;
  }

  // A count beyond the block is refused, not read past.
  QzHostHandle counted = Keep(host.NewHandle(8));
  // The block is 8 bytes, a count and one value, while its count claims 1000.
  std::memcpy(*counted, std::array<int32_t, 1>{1000}.data(), 4);
  const PXROI overcounted = {nullptr, Elements({{0, QZ_ROI_RECTANGLE, counted}})};
  EXPECT_EQ(CreateFromPXROI(&overcounted), nullptr);
  const PXROI noContours = {nullptr, nullptr};
  EXPECT_EQ(CreateFromPXROI(&noContours), nullptr);
  EXPECT_EQ(CreateFromPXROI(nullptr), nullptr);
}

TEST_F(RegionExports, BoundedConversionFillsThePreallocatedArraysAgainAndAgain) {
  // Coordinate arrays are sized with 8 bytes of header, as for every bounded 1-D resize.
  std::vector<PX_ROIContour_struct> slots;
  // Room 9 gives 4 * (1 + 9) = 40 bytes, just what the polygon needs: 8 + 4 * 8.
  for (int i = 0; i < 5; ++i) slots.push_back({0, 0, Values({}, 9)});
  PXROI value = {Values({}, 4), Elements(slots, 5)};
  const uint64_t handles = host.Counts().liveHandles;

  for (const std::vector<Contour>& contours : {kContours, std::vector<Contour>{kContours[2], kContours[0]}}) {
    const Region roi = MakeRegion(contours);
    ASSERT_EQ(ConvertToBoundedPXROI(roi.get(), &value), QZ_OK);
    EXPECT_EQ(ContoursIn(value), contours);
    const std::vector<PX_ROIContour_struct> elements = ElementsIn(value.contours);
    // The elements are rewritten in place, so each must still carry the coordinate handle it was
    // given.
    for (size_t i = 0; i < elements.size(); ++i) EXPECT_EQ(elements[i].values, slots[i].values) << i;
    const Region back(CreateFromPXROI(&value));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(ContoursOf(back.get()), contours);
  }
  // The value is not passed to DisposePXROI, because its coordinate arrays are in owned and would
  // then be disposed twice.
  EXPECT_EQ(host.Counts().liveHandles, handles);
}

TEST_F(RegionExports, FailedConversionLeavesTheValueEmpty) {
  const Region roi = MakeRegion(kContours);
  // Each slot starts with one value, 9, so the count of 0 expected after a failure has to be
  // written by the conversion.
  const auto slots = [&](size_t room) {
    std::vector<PX_ROIContour_struct> elements;
    for (size_t i = 0; i < kContours.size(); ++i) elements.push_back({0, 0, Values({9}, room)});
    return elements;
  };
  std::vector<PX_ROIContour_struct> missing = slots(9);
  missing[2].values = nullptr;
  // Room 5 gives 24 bytes where the polygon needs 40. Two elements give 8 + 16 * 2 = 40 bytes
  // where four need 72. Rectangle room 3 gives 16 bytes where 4 + 16 = 20 are needed.
  const struct {
    const char* what;
    size_t rectangleRoom;
    std::vector<PX_ROIContour_struct> elements;
    size_t elementRoom;
    int32_t status;
  } kCases[] = {
      {"missing coordinate array", 4, missing, 0, QZ_ERROR_MEMORY},
      {"short coordinate array", 4, slots(5), 0, QZ_ERROR_OUTPUT_ARRAY_TOO_SMALL},
      {"too few elements", 4, {}, 2, QZ_ERROR_OUTPUT_ARRAY_TOO_SMALL},
      {"short rectangle", 3, slots(9), 0, QZ_ERROR_OUTPUT_ARRAY_TOO_SMALL},
  };
  for (const auto& c : kCases) {
    PXROI value = {Values({}, c.rectangleRoom), Elements(c.elements, c.elementRoom)};
    const PXROI given = value;
    EXPECT_EQ(ConvertToBoundedPXROI(roi.get(), &value), c.status) << c.what;
    EXPECT_EQ(value.rectangle, given.rectangle);
    EXPECT_EQ(value.contours, given.contours);
    EXPECT_EQ(ValuesIn(value.rectangle), std::vector<int32_t>{}) << c.what;
    EXPECT_EQ(CountOf<int32_t>(value.contours), 0) << c.what;
    // c.elements holds the same handles that were copied into the value, so the coordinate arrays
    // can still be read although the value now counts no elements.
    for (const PX_ROIContour_struct& e : c.elements) {
      if (e.values) {
        EXPECT_EQ(CountOf<int32_t>(e.values), 0) << c.what;
      }
    }
  }
  PXROI noContours = {Values({}, 4), nullptr};
  EXPECT_EQ(ConvertToBoundedPXROI(roi.get(), &noContours), QZ_ERROR_MEMORY);
  EXPECT_EQ(CountOf<int32_t>(noContours.rectangle), 0);

  // Unbounded: whichever host allocation fails, the value is left empty and nothing leaks.
  PXROI value = EmptyValue();
  const uint64_t handles = host.Counts().liveHandles;
  // Fails the first allocation, then the second, and so on, until a conversion needs fewer than n
  // and succeeds. Passing 0 disarms the failure before the checks. The handle count must return to
  // its start each time, so arrays made before the failing one have to be released.
  for (uint64_t n = 1;; ++n) {
    host.FailAllocation(n);
    const int32_t status = ConvertToPXROI(roi.get(), &value);
    host.FailAllocation(0);
    if (status == QZ_OK) break;
    EXPECT_EQ(status, QZ_ERROR_OUT_OF_MEMORY) << n;
    EXPECT_EQ(CountOf<int32_t>(value.rectangle), 0) << n;
    EXPECT_EQ(CountOf<int32_t>(value.contours), 0) << n;
    EXPECT_EQ(host.Counts().liveHandles, handles) << n;
  }
  // The last round succeeded and left coordinate arrays that TearDown does not know of.
  DisposePXROI(&value);

  for (const auto convert : {ConvertToPXROI, ConvertToBoundedPXROI}) {
    EXPECT_EQ(convert(nullptr, &value), QZ_ERROR_NULL_POINTER);
    EXPECT_EQ(convert(roi.get(), nullptr), QZ_ERROR_NULL_POINTER);
  }
  DisposePXROI(nullptr);
}

}  // namespace
}  // namespace qz::testing
