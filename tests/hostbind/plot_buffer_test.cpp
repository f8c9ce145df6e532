/*
 * Draws small pixel buffers into a 4 x 3 context held in memory and compares the whole surface
 * afterwards, so a stray write shows as well as a missing one. Gen_PlotImageToDC is given the
 * context, while Gen_PlotImage borrows it through a window's callbacks. In both, a buffer row is
 * as long as the drawn width plus the x offset.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "qzocore/qzocore.h"

namespace qz::testing {
namespace {

constexpr uint32_t kUntouched = 0xEEEEEEEE;

// A 4 x 3 context over pixels that drawing has not reached.
struct Surface {
  // The context draws into this object's own array and the destructor deletes it, so a Surface
  // must not be copied. A row is 4 pixels of 4 bytes, hence 16.
  Surface() {
    pixels.fill(kUntouched);
    EXPECT_EQ(QzCreateDC(pixels.data(), 4, 3, 16, &context), QZ_OK);
  }
  ~Surface() { QzDeleteDC(context); }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * 4 + x)]; }

  std::array<uint32_t, 12> pixels{};
  QzDC* context = nullptr;
};

// Bgr(10, 20, 30) is 0x1E140A. The top byte is 0, so the 0xFF in the quads below must not reach
// the surface.
uint32_t Bgr(uint8_t blue, uint8_t green, uint8_t red) {
  return blue | uint32_t{green} << 8 | uint32_t{red} << 16;
}

// Every buffer is 3 x 2; its pixels (1, 1) and (2, 1) go to (2, 1) and (3, 1) of the context.
void ExpectPlotted(const Surface& surface, uint32_t first, uint32_t second, const char* what) {
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      const uint32_t expected = y != 1 || x < 2 ? kUntouched : x == 2 ? first : second;
      EXPECT_EQ(surface.At(x, y), expected) << what << " at " << x << ", " << y;
    }
  }
}

TEST(PlotBuffer, DrawsEachFormatFromItsOffset) {
  const uint8_t grey[] = {1, 2, 3, 4, 50, 60};
  const uint8_t triples[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 10, 20, 30, 40, 50, 60};
  const uint32_t quads[] = {0, 0, 0, 0, Bgr(1, 2, 3) | 0xFF000000, Bgr(4, 5, 6) | 0xFF000000};
  // 0x0400 is 1024: format 32 shows it as 1024 / 64 = 16, format 64 as 1024 / 256 = 4, and format
  // 8 as full white.
  const uint16_t words[] = {0, 0, 0, 0, 0x0400, 0xFFFF};
  const struct {
    uint32_t format;
    const void* pixels;
    uint32_t first, second;
  } kCases[] = {
      {0, grey, Bgr(50, 50, 50), Bgr(60, 60, 60)},      {2, triples, Bgr(10, 20, 30), Bgr(40, 50, 60)},
      {3, triples, Bgr(10, 20, 30), Bgr(40, 50, 60)},  // the lowest bit changes nothing
      {4, quads, Bgr(1, 2, 3), Bgr(4, 5, 6)},           {8, words, Bgr(255, 255, 255), Bgr(255, 255, 255)},
      {32, words, Bgr(16, 16, 16), Bgr(255, 255, 255)}, {64, words, Bgr(4, 4, 4), Bgr(255, 255, 255)},
  };
  for (const auto& c : kCases) {
    const Surface surface;
    SetThreadCore(1);
    // Width 2 plus x offset 1 makes a row of 3, so drawing starts at index 1 * 3 + 1 = 4, where
    // grey holds 50.
    EXPECT_EQ(Gen_PlotImageToDC(surface.context, c.pixels, 2, 1, 1, 1, 2, 1, c.format), QZ_OK);
    ExpectPlotted(surface, c.first, c.second, ("format " + std::to_string(c.format)).c_str());
    // The thread was set to core 1 before the call, so the 0 read here shows that plotting
    // switches the core and leaves it switched.
    uint32_t core = 1;
    GetThreadCore(&core);
    EXPECT_EQ(core, 0u);
  }
}

struct Borrowed {
  QzDC* context = nullptr;
  int given = 0;
  int returned = 0;
};

TEST(PlotBuffer, BorrowsTheWindowsContextAndGivesItBack) {
  const Surface surface;
  Borrowed borrowed{surface.context};
  const QzWindow window{
      [](void* user) { return ++static_cast<Borrowed*>(user)->given, static_cast<Borrowed*>(user)->context; },
      [](void* user, QzDC* context) {
        auto* b = static_cast<Borrowed*>(user);
        EXPECT_EQ(context, b->context);
        ++b->returned;
      },
      &borrowed};
  const uint8_t grey[] = {1, 2, 3, 4, 50, 60};
  EXPECT_EQ(Gen_PlotImage(&window, grey, 2, 1, 1, 1, 2, 1, 0), QZ_OK);
  ExpectPlotted(surface, Bgr(50, 50, 50), Bgr(60, 60, 60), "window");
  // The format is refused only after the context was borrowed, so it still has to be given back:
  // two borrowed, two returned.
  EXPECT_EQ(Gen_PlotImage(&window, grey, 2, 1, 1, 1, 2, 1, 6), QZ_BUFFER_UNKNOWN_FORMAT);
  EXPECT_EQ(borrowed.given, 2);
  EXPECT_EQ(borrowed.returned, 2);

  Borrowed none;
  const QzWindow empty{window.getContext, window.releaseContext, &none};
  // A window that yields no context gets no release call, as there is nothing to return.
  EXPECT_EQ(Gen_PlotImage(&empty, grey, 2, 1, 0, 0, 0, 0, 0), QZ_BUFFER_NO_PATH);
  EXPECT_EQ(none.returned, 0);
  EXPECT_EQ(Gen_PlotImage(nullptr, grey, 2, 1, 0, 0, 0, 0, 0), QZ_BUFFER_NO_PATH);
}

TEST(PlotBuffer, RefusesWithoutDrawing) {
  const Surface surface;
  const uint8_t grey[4] = {};
  const struct {
    QzDC* context;
    const void* pixels;
    uint32_t width, xOffset, format;
    int32_t expected;
  } kCases[] = {
      {nullptr, grey, 2, 0, 0, QZ_BUFFER_NO_PATH},
      {surface.context, nullptr, 2, 0, 0, QZ_BUFFER_NO_PIXELS},
      {surface.context, grey, 2, 0, 6, QZ_BUFFER_UNKNOWN_FORMAT},
      {surface.context, grey, 2, 0, 1u << 31, QZ_BUFFER_UNKNOWN_FORMAT},
      {surface.context, grey, 0x7FFFFFFF, 1, 0, QZ_BUFFER_OUT_OF_MEMORY},  // wider than a record can be
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Gen_PlotImageToDC(c.context, c.pixels, c.width, 2, c.xOffset, 0, 0, 0, c.format), c.expected);
  }
  // With the untouched colour for both pixels, this one check covers all 12 pixels after all the
  // refused calls.
  ExpectPlotted(surface, kUntouched, kUntouched, "refused");
}

}  // namespace
}  // namespace qz::testing
