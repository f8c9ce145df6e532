#include <bit>

#include "graphics/metafile/metafile.h"
#include "metafile_bytes.h"
#include "qzocore/status.h"
#include "surface_fixture.h"

namespace qz::test {
namespace {

constexpr uint32_t kUntouched = 0x01FFFFFF;
constexpr uint32_t kRedPixel = 0x00FF0000;
constexpr int32_t kRedColorRef = 0x0000FF;

// Record types of the enhanced format.
enum : uint32_t {
  kPolygon16 = 86,
  kSetWindowExt = 9,
  kSetViewportExt = 11,
  kSetMapMode = 17,
  kSetBkMode = 18,
  kSaveDc = 33,
  kRestoreDc = 34,
  kSetWorldTransform = 35,
  kSelectObject = 37,
  kCreatePen = 38,
  kCreateBrush = 39,
  kRectangle = 43,
  kIntersectClip = 30,
  kStretchDibits = 81,
  kExtTextOutW = 84,
  kGradientFill = 118,
};
constexpr int32_t kNullPen = int32_t(0x80000008u);

// A red brush in slot 1 and no pen, then `records`.
EmfBytes RedShapes() {
  EmfBytes emf;
  emf.Add(kCreateBrush, {1, 0, kRedColorRef, 0}).Add(kSelectObject, {1}).Add(kSelectObject, {kNullPen});
  return emf;
}

int KPStatus(auto&& call) {
  try {
    call();
  } catch (KPLIBError_enum error) {
    return error;
  }
  return 0;
}

TEST(Metafiles, TheFrameFillsTheRectangle) {
  EmfBytes emf = RedShapes();
  emf.Add(kRectangle, {0, 0, 48, 24});  // in a frame of 96 x 96 pixels
  const Metafile metafile = Metafile::FromBytes(emf.Finish(kInchInHundredths, kInchInHundredths));
  TestSurface s(64, 64);
  metafile.Play(s.dc(), {10, 20, 58, 68});
  EXPECT_EQ(s.Count(kRedPixel), 24 * 12);
  EXPECT_EQ(s.at(10, 20), kRedPixel);
  EXPECT_EQ(s.at(33, 31), kRedPixel);
  EXPECT_EQ(s.at(34, 31), kUntouched);
  EXPECT_EQ(s.at(33, 32), kUntouched);
}

TEST(Metafiles, PlayingLeavesTheContextAsItWas) {
  EmfBytes emf = RedShapes();
  emf.Add(kSetMapMode, {8}).Add(kSetWindowExt, {1, 1}).Add(kSetViewportExt, {4, 4});
  emf.Add(kIntersectClip, {0, 0, 2, 2}).Add(kSaveDc, {}).Add(kRectangle, {0, 0, 100, 100});
  const Metafile metafile = Metafile::FromBytes(emf.Finish(kInchInHundredths, kInchInHundredths));
  TestSurface s(64, 64);
  s.dc().IntersectClipRect({0, 0, 32, 64});
  const DcState before = s.dc().state();
  metafile.Play(s.dc(), {0, 0, 96, 96});
  EXPECT_EQ(s.at(4, 4), kRedPixel);
  EXPECT_EQ(s.at(12, 4), kUntouched);  // the metafile's own clip
  s.dc().FillRect({0, 0, 64, 64}, Brush::Solid(Rgb(0, 0, 255)));
  EXPECT_EQ(s.Count(0x000000FF), 32 * 64);  // the context's clip is back
  EXPECT_EQ(s.dc().state().mapMode, before.mapMode);
  EXPECT_EQ(s.dc().state().brush, before.brush);
}

TEST(Metafiles, WorldTransformsAndPolygonsMapThroughToTheDevice) {
  EmfBytes emf = RedShapes();
  const float scale[6] = {2, 0, 0, 2, 5, 0};
  emf.Add(kSetWorldTransform, {std::bit_cast<int32_t>(scale[0]), 0, 0, std::bit_cast<int32_t>(scale[3]),
                               std::bit_cast<int32_t>(scale[4]), 0});
  // A triangle in 16-bit points: bounds, count, then x and y of each point.
  emf.Add(kPolygon16, {0, 0, 0, 0, 3, 0 | (0 << 16), 10 | (0 << 16), 0 | (10 << 16)});
  const Metafile metafile = Metafile::FromBytes(emf.Finish(kInchInHundredths, kInchInHundredths));
  TestSurface s(96, 96);
  metafile.Play(s.dc(), {0, 0, 96, 96});
  EXPECT_EQ(s.at(6, 1), kRedPixel);
  EXPECT_EQ(s.at(20, 1), kRedPixel);
  EXPECT_EQ(s.at(6, 18), kRedPixel);
  EXPECT_EQ(s.at(20, 18), kUntouched);
  EXPECT_EQ(s.at(4, 1), kUntouched);
}

TEST(Metafiles, BitmapsAreStretchedTheRightWayUp) {
  // A 2 x 2 bottom-up 24-bit bitmap: its first stored row is the bottom one, blue then white.
  std::vector<int32_t> words = {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 80, 40, 120, 16, 0, 0x00CC0020, 4, 4};
  const int32_t header[10] = {40, 2, 2, 1 | (24 << 16), 0, 16, 0, 0, 0, 0};
  words.insert(words.end(), std::begin(header), std::end(header));
  const uint8_t bits[16] = {0xFF, 0, 0,    0xFF, 0xFF, 0xFF, 0, 0,
                            0,    0, 0xFF, 0,    0,    0,    0, 0};  // red, black on top
  std::vector<uint8_t> payload(words.size() * 4);
  std::memcpy(payload.data(), words.data(), payload.size());
  payload.insert(payload.end(), std::begin(bits), std::end(bits));
  EmfBytes emf;
  emf.AddRaw(kStretchDibits, payload);
  const Metafile metafile = Metafile::FromBytes(emf.Finish(kInchInHundredths, kInchInHundredths));
  TestSurface s(96, 96);
  metafile.Play(s.dc(), {0, 0, 96, 96});
  EXPECT_EQ(s.Picture(kRedPixel, 0, 0, 4, 4), "##..\n##..\n....\n....\n");
  EXPECT_EQ(s.at(0, 3), 0x000000FFu);
  EXPECT_EQ(s.at(3, 3), 0x00FFFFFFu);
  EXPECT_EQ(s.at(3, 0), 0x00000000u);
}

TEST(Metafiles, TextIsDrawnInTheSelectedColours) {
  std::vector<int32_t> words = {0, 0, 0, 0, 1, 0, 0, 10, 10, 2, 76, 0, 0, 0, -1, -1, 0};
  std::vector<uint8_t> payload(words.size() * 4);
  std::memcpy(payload.data(), words.data(), payload.size());
  for (const char16_t unit : u"Hi") payload.insert(payload.end(), {uint8_t(unit), 0});
  EmfBytes emf;
  emf.Add(kSetBkMode, {1}).AddRaw(kExtTextOutW, payload);
  const Metafile metafile = Metafile::FromBytes(emf.Finish(kInchInHundredths, kInchInHundredths));
  TestSurface s(96, 96);
  metafile.Play(s.dc(), {0, 0, 96, 96});
  EXPECT_GT(s.Count(0), 20);
  EXPECT_EQ(s.Count(0) + s.Count(kUntouched), 96 * 96);
}

// Frames, rectangles and bitmaps at the ends of the coordinate range are placed without overflow.
TEST(Metafiles, FarCoordinatesDrawOnlyWhatReachesTheSurface) {
  EmfBytes emf = RedShapes();
  emf.Add(kRectangle, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
  std::vector<uint8_t> bytes = emf.Finish(kInchInHundredths, kInchInHundredths);
  const int32_t farLeft = INT32_MIN;
  std::memcpy(bytes.data() + 24, &farLeft, 4);  // the frame's left
  const Metafile metafile = Metafile::FromBytes(bytes);
  for (const QzRect& target : {QzRect{0, 0, 32, 32}, QzRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
                               QzRect{INT32_MAX, 0, INT32_MIN, 32}}) {
    TestSurface s(32, 32);
    metafile.Play(s.dc(), target);
    EXPECT_EQ(s.Count(kRedPixel) + s.Count(kUntouched), 32 * 32);
  }
}

TEST(Metafiles, AnyRecordIsKeptButOnlyTheSubsetIsDrawn) {
  EmfBytes emf = RedShapes();
  emf.Add(kRectangle, {0, 0, 10, 10}).Add(kGradientFill, {0, 0, 0, 0, 0, 0, 0});
  const std::vector<uint8_t> bytes = emf.Finish(kInchInHundredths, kInchInHundredths);
  const Metafile metafile = Metafile::FromBytes(bytes);
  EXPECT_TRUE(std::ranges::equal(metafile.bytes(), bytes));
  EXPECT_FALSE(metafile.drawable());
  TestSurface s(32, 32);
  EXPECT_EQ(KPStatus([&] { metafile.Play(s.dc(), {0, 0, 96, 96}); }), QZ_ERROR_UNSUPPORTED_FUNCTION);
  EXPECT_EQ(s.Count(kUntouched), 32 * 32);
}

TEST(Metafiles, RecordsOutsideTheSubsetAreNotDrawn) {
  struct Case {
    uint32_t type;
    std::vector<int32_t> payload;
    bool drawable;
  };
  constexpr int32_t kSourceCopy = 0x00CC0020, kPatternCopy = 0x00F00021;
  const std::vector<int32_t> blit(25, 0);  // bounds, destination, operation, source, transform, ...
  auto bitBlt = [&](int32_t rop, int32_t infoBytes) {
    std::vector<int32_t> words = blit;
    words[8] = rop;
    words[20] = infoBytes;
    return words;
  };
  const Case cases[] = {
      {20, {13}, true},                                       // copy pen
      {20, {7}, false},                                       // exclusive-or pen
      {39, {1, 2, 0, 3}, true},                               // hatched brush
      {39, {1, 3, 0, 0}, false},                              // pattern brush
      {95, {1, 0, 0, 0, 0, 0x10000, 5, 0, 0}, true},          // geometric pen with a solid brush
      {95, {1, 0, 0, 0, 0, 0x10000, 5, 3, 0}, false},         // with a pattern brush
      {75, {0, 1}, true},                                     // intersect with a region
      {75, {0, 2}, false},                                    // union with a region
      {76, bitBlt(kSourceCopy, 40), true},                    // a bitmap copied
      {76, bitBlt(kPatternCopy, 40), false},                  // a pattern
      {76, bitBlt(kSourceCopy, 0), false},                    // no bitmap
      {84, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 76, 0x10}, false},  // glyph indexes
      {84, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 76, 0x04}, true},
      {108, {0, 0, 0, 0}, false},  // alpha blending
      {70, {0}, true},             // a comment
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> payload(c.payload.size() * 4);
    std::memcpy(payload.data(), c.payload.data(), payload.size());
    EmfBytes emf;
    emf.AddRaw(c.type, payload);
    EXPECT_EQ(Metafile::FromBytes(emf.Finish(kInchInHundredths, kInchInHundredths)).drawable(), c.drawable)
        << c.type << " " << c.payload.back();
  }
}

TEST(Metafiles, BrokenBytesAreRefused) {
  const std::vector<uint8_t> good = RedShapes().Finish(kInchInHundredths, kInchInHundredths);
  auto with = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> bytes = good;
    bytes[at] = value;
    return bytes;
  };
  const std::vector<std::vector<uint8_t>> broken = {
      {},
      std::vector<uint8_t>(good.begin(), good.end() - 4),  // the end record cut short
      with(40, 'X'),                                       // signature
      with(48, 0xFF),                                      // stated length beyond the bytes
      with(92, 13),                                        // a record size that is no multiple of 4
      with(good.size() - 20, 1),                           // the last record is no end record
      std::vector<uint8_t>(100, 0),
  };
  for (size_t i = 0; i < broken.size(); ++i) {
    EXPECT_EQ(KPStatus([&] { Metafile::FromBytes(broken[i]); }), QZ_ERROR_INVALID_METAFILE_HANDLE) << i;
  }
}

// Functions of the Windows format.
enum : uint16_t {
  kWmfSetWindowOrg = 0x020B,
  kWmfSetWindowExt = 0x020C,
  kWmfCreateBrush = 0x02FC,
  kWmfSelect = 0x012D,
  kWmfRectangle = 0x041B,
  kWmfPolygon = 0x0324,
  kWmfCreatePen = 0x02FA,
  kWmfFloodFill = 0x0419,
  kWmfTextOut = 0x0521,
  kWmfSetMapMode = 0x0103,
};

TEST(WindowsMetafiles, AreConvertedRecordByRecord) {
  // A placeable picture of 200 x 200 units at 192 units an inch: 100 x 100 pixels.
  WmfBytes wmf({0, 0, 200, 200}, 192);
  wmf.Add(kWmfSetMapMode, {8}).Add(kWmfSetWindowOrg, {0, 0}).Add(kWmfSetWindowExt, {200, 200});
  wmf.Add(kWmfCreateBrush, {0, kRedColorRef, 0, 0}).Add(kWmfSelect, {0});
  wmf.Add(kWmfCreatePen, {5, 0, 0, 0, 0}).Add(kWmfSelect, {1});
  wmf.Add(kWmfRectangle, {100, 100, 0, 0});  // bottom, right, top, left
  wmf.Add(kWmfPolygon, {3, 100, 100, 200, 100, 200, 200});
  wmf.Add(kWmfTextOut, {2, 'H' | 'i' << 8, 150, 10});
  const Metafile metafile = Metafile::FromBytes(wmf.Finish());
  EXPECT_NEAR(metafile.header().frame.right, kInchInHundredths * 100 / 96.0, 1);
  TestSurface s(100, 100);
  metafile.Play(s.dc(), {0, 0, 100, 100});
  EXPECT_EQ(s.at(0, 0), kRedPixel);
  EXPECT_EQ(s.at(49, 49), kRedPixel);
  EXPECT_EQ(s.at(50, 49), kUntouched);
  EXPECT_EQ(s.at(90, 60), kRedPixel);  // inside the triangle
  EXPECT_EQ(s.at(60, 90), kUntouched);
  EXPECT_GT(s.Count(0), 10);  // the text, somewhere below (5, 75)
  s.SavePng("look_windows_metafile");
  // The converted bytes are an enhanced metafile of their own.
  const Metafile again = Metafile::FromBytes(metafile.bytes());
  EXPECT_TRUE(std::ranges::equal(again.bytes(), metafile.bytes()));
}

TEST(WindowsMetafiles, WithoutAPlaceableHeaderTheWindowIsThePicture) {
  WmfBytes wmf;
  wmf.Add(kWmfSetWindowOrg, {0, 0}).Add(kWmfSetWindowExt, {40, 80});  // y first
  wmf.Add(kWmfCreateBrush, {0, kRedColorRef, 0, 0}).Add(kWmfSelect, {0}).Add(kWmfRectangle, {20, 80, 0, 40});
  const Metafile metafile = Metafile::FromBytes(wmf.Finish());
  TestSurface s(80, 40);
  metafile.Play(s.dc(), {0, 0, 80, 40});
  EXPECT_EQ(s.at(41, 1), kRedPixel);
  EXPECT_EQ(s.at(38, 1), kUntouched);
  EXPECT_EQ(s.at(41, 21), kUntouched);
}

TEST(WindowsMetafiles, BitmapsCountTheirSourceRowsFromTheTop) {
  constexpr uint16_t kDibStretchBlt = 0x0B41, kDibBitBlt = 0x0940;
  WmfBytes wmf({0, 0, 10, 10});
  // Copy the top row of a 2 x 2 bitmap onto 4 x 2 pixels. The bitmap is 8 bits, bottom-up, with two colours:
  // red and blue; its top row is red, blue and its bottom row blue, blue.
  wmf.Add(kDibStretchBlt,
          {0x0020, 0x00CC, 1,      2,      0, 0, 2, 4, 0, 0,  // operation, rectangles
           40,     0,      2,      0,      2, 0, 1, 8, 0, 0, 8, 0, 0, 0, 0, 0, 2, 0, 0, 0,  // header
           0x0000, 0x00FF, 0x00FF, 0x0000,                                                  // colours
           0x0101, 0x0000, 0x0100, 0x0000});                                                // rows
  const Metafile metafile = Metafile::FromBytes(wmf.Finish());
  TestSurface s(10, 10);
  metafile.Play(s.dc(), {0, 0, 10, 10});
  EXPECT_EQ(s.Picture(kRedPixel, 0, 0, 5, 3), "##...\n##...\n.....\n");
  EXPECT_EQ(s.Picture(0x000000FF, 0, 0, 5, 3), "..##.\n..##.\n.....\n");
  WmfBytes pattern({0, 0, 10, 10});
  pattern.Add(kDibBitBlt, {0x0021, 0x00F0, 0, 0, 0, 2, 2, 0, 0});  // a pattern fill: no bitmap
  EXPECT_EQ(KPStatus([&] { Metafile::FromBytes(pattern.Finish()); }), QZ_ERROR_UNSUPPORTED_FUNCTION);
}

TEST(WindowsMetafiles, ARecordThatCannotBeDrawnRefusesTheFile) {
  WmfBytes flood({0, 0, 10, 10});
  flood.Add(kWmfFloodFill, {0, 0, 5, 5});
  EXPECT_EQ(KPStatus([&] { Metafile::FromBytes(flood.Finish()); }), QZ_ERROR_UNSUPPORTED_FUNCTION);
  WmfBytes pattern({0, 0, 10, 10});
  pattern.Add(kWmfCreateBrush, {3, 0, 0, 0});
  EXPECT_EQ(KPStatus([&] { Metafile::FromBytes(pattern.Finish()); }), QZ_ERROR_UNSUPPORTED_FUNCTION);
  WmfBytes full({0, 0, 10, 10}, 96, 1);
  full.Add(kWmfCreateBrush, {0, 0, 0, 0}).Add(kWmfCreateBrush, {0, 0, 0, 0});  // one slot only
  EXPECT_EQ(KPStatus([&] { Metafile::FromBytes(full.Finish()); }), QZ_ERROR_INVALID_METAFILE_HANDLE);
  const std::vector<uint8_t> whole = WmfBytes({0, 0, 10, 10}).Add(kWmfRectangle, {1, 1, 0, 0}).Finish();
  const std::vector<uint8_t> cut(whole.begin(), whole.begin() + 46);  // in the middle of the rectangle
  EXPECT_EQ(KPStatus([&] { Metafile::FromBytes(cut); }), QZ_ERROR_INVALID_METAFILE_HANDLE);
}

}  // namespace
}  // namespace qz::test
