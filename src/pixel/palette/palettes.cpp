// The fixed false-colour palettes of grey images.
#include <array>

#include "core/array.h"
#include "core/guard.h"
#include "qzocore/colour.h"

namespace qz {
namespace {

struct Entry {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

constexpr int kEntries = 256;

// Entries 1 to 254 of the binary palette cycle through these: 1, 16 and 31 are all red, and 254
// takes index 253 % 15 = 13. Entries 0 and 255 stay black and white.
constexpr Entry kBinaryColours[15] = {{255, 0, 0},     {0, 255, 0},     {0, 0, 255},    {255, 255, 0},
                                      {255, 0, 255},   {0, 255, 255},   {255, 127, 0},  {255, 0, 127},
                                      {127, 255, 0},   {127, 0, 255},   {0, 127, 255},  {0, 255, 127},
                                      {255, 127, 127}, {127, 255, 127}, {127, 127, 255}};

// Each run of 16 entries of the gradient: value = base + slope x k for red, green and blue.
struct Run {
  int red, redSlope, green, greenSlope, blue, blueSlope;
};

// Entry 20 lies in run 1 with k = 4, so its red is 144 + 4 x 4 = 160. Every run must stay within 0
// to 255 up to k = 15, as the cast to a byte would wrap.
constexpr Run kGradientRuns[16] = {
    {0, 9, 0, 0, 0, 0},         {144, 4, 0, 0, 0, 0},     {208, 2, 0, 0, 0, 0},
    {240, 0, 0, 6, 0, 0},       {240, 0, 96, 4, 0, 0},    {240, -1, 160, 3, 0, 0},
    {224, -4, 208, 2, 0, 0},    {160, -2, 240, 0, 0, 6},  {128, -1, 240, 0, 96, 5},
    {112, -1, 240, -2, 176, 3}, {96, 1, 208, 0, 224, 1},  {112, 1, 208, 1, 240, 0},
    {128, 2, 224, 1, 240, -1},  {160, 2, 240, 0, 224, 0}, {192, 2, 240, 0, 224, 0},
    {224, 1, 240, 0, 224, 1}};

Entry PaletteEntry(PaletteType kind, int i) {
  const auto byte = [](int value) { return static_cast<uint8_t>(value); };
  switch (kind) {
    case QZ_PALETTE_GRAYSCALE:
      return {byte(i), byte(i), byte(i)};
    case QZ_PALETTE_BINARY:
      return i == 0 ? Entry{0, 0, 0} : i == 255 ? Entry{255, 255, 255} : kBinaryColours[(i - 1) % 15];
    case QZ_PALETTE_GRADIENT: {
      const Run& run = kGradientRuns[i / 16];
      const int k = i % 16;
      return {byte(run.red + run.redSlope * k), byte(run.green + run.greenSlope * k),
              byte(run.blue + run.blueSlope * k)};
    }
    // Four ramps of 64 entries lead from blue over cyan, green and yellow to red. A ramp moves by
    // 4 per entry, so the last entry is (255, 3, 0), not pure red.
    case QZ_PALETTE_RAINBOW:
      if (i < 64) return {0, byte(4 * i), 255};
      if (i < 128) return {0, 255, byte(255 - 4 * (i - 64))};
      if (i < 192) return {byte(4 * (i - 128)), 255, 0};
      return {255, byte(255 - 4 * (i - 192)), 0};
    // The divisors are the distances from each start to 255 (104 + 151, 142 + 113), so the last
    // entry is white. Entry 200 gives (200, 162, 130).
    case QZ_PALETTE_TEMPERATURE:
      return {byte(i), byte(i < 104 ? 0 : 255 * (i - 104) / 151), byte(i < 142 ? 0 : 255 * (i - 142) / 113)};
  }
  return {};
}

void FillPalette(PaletteType kind, uint8_t* palette) {
  auto* entries = reinterpret_cast<Entry*>(palette);
  // For a kind above QZ_PALETTE_TEMPERATURE only these two entries are written, and the 254
  // between keep what they held. The other kinds overwrite both in the loop.
  entries[0] = {0, 0, 0};
  entries[255] = {255, 255, 255};
  if (kind > QZ_PALETTE_TEMPERATURE) return;
  for (int i = 0; i < kEntries; ++i) entries[i] = PaletteEntry(kind, i);
}

// FillPalette lays Entry over plain bytes; padding would displace the colours and write past the
// 768 bytes of a palette.
static_assert(sizeof(Entry) == 3);

}  // namespace
}  // namespace qz

using namespace qz;

int32_t GetPalette(PaletteType kind, uint8_t* palette) {
  return Guarded([&] { FillPalette(kind, NonNull(palette)); });
}

int32_t GetPaletteInArray1D(PaletteType kind, Array1D_struct* array) {
  return Guarded([&] {
    Required(array);
    // The resize makes room for 256 entries of 3 bytes, and the data pointer is fetched only
    // afterwards, so it belongs to the resized array.
    ResizeArray(*array, sizeof(Entry), kEntries);
    FillPalette(kind, static_cast<uint8_t*>(ArrayData(*array)));
  });
}
