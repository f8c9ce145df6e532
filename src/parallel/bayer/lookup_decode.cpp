// The table decoder: bilinear with truncated means, one table lookup for each channel, on the calling
// thread.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/guard.h"
#include "parallel/bayer/bayer_params.h"
#include "parallel/bayer/bilinear_rows.h"
#include "qzocore/bayer.h"

namespace qz {
namespace {

constexpr double kLargestGain = 3.999;
// Depths 0 to 8 mean byte samples and 256 entries a table, depths 9 to 16 mean 16-bit samples and
// 65536. The builder and the decoder both split here, so one table index exists for each value a
// sample can hold, even one above its nominal depth.
constexpr uint32_t kWideDepth = 9;

void RequireGain(double gain, KPLIBError_enum error) {
  // Written as a negated range so that a NaN, which fails both comparisons, is rejected too. A
  // gain of 0 passes and blanks its channel.
  if (!(gain >= 0 && gain <= kLargestGain)) throw error;
}

struct ColourTables {
  const uint32_t* red;
  const uint32_t* green;
  const uint32_t* blue;
};

// Needs a height and width of at least 2, which the caller checks. The destination must not
// overlap the source, since the rows above and below are read again for neighbouring output rows.
template <class Sample>
void DecodeByTables(uint32_t* destination, const Sample* source, uint32_t height, uint32_t width,
                    uint32_t destinationLineWidth, uint32_t sourceLineWidth, const ColourTables& tables,
                    uint32_t pattern) {
  // The plain means, without a shift: the tables do the scaling.
  const BilinearMeans<uint8_t, false> means;
  const BayerParams params{.source = source, .height = height, .sourceLineWidth = sourceLineWidth};
  for (size_t y = 0; y < height; ++y) {
    const auto rows = SourceRows<Sample>::At(params, y);
    const RowPhase phase = RowPhase::OfRow(pattern, y);
    // A blue row looks its own colour up in the blue table, the colour it lacks in the red one.
    const uint32_t* own = phase.direction < 0 ? tables.blue : tables.red;
    const uint32_t* other = phase.direction < 0 ? tables.red : tables.blue;
    uint32_t* row = destination + y * size_t{destinationLineWidth};
    for (size_t x = 0; x < width; ++x) {
      // Columns mirror at the edges, which keeps the parity and so the colour of the neighbour:
      // with a width of 6, column 0 reads column 1 on both sides and column 5 reads column 4.
      const size_t l = x == 0 ? 1 : x - 1;
      const size_t r = x + 1 == width ? width - 2 : x + 1;
      if (phase.GreenAt(x)) {
        // On a green pixel the row's own colour lies left and right, the other above and below.
        // Means are taken before the lookup, so gain and clamping act on the mean.
        row[x] = own[means.Pair(rows.row[l], rows.row[r])] | tables.green[rows.row[x]] |
                 other[means.Pair(rows.up[x], rows.down[x])];
      } else {
        // On a colour pixel green lies on the four sides and the other colour on the four
        // diagonals.
        row[x] = own[rows.row[x]] |
                 tables.green[means.Quad(rows.row[l], rows.row[r], rows.up[x], rows.down[x])] |
                 other[means.Quad(rows.up[l], rows.up[r], rows.down[l], rows.down[r])];
      }
    }
  }
}

}  // namespace
}  // namespace qz

using namespace qz;

int32_t Gen_CalculateBayerColorLUT(double redGain, double greenGain, double blueGain, uint32_t* redTable,
                                   uint32_t* greenTable, uint32_t* blueTable, uint32_t bitDepth) {
  return Guarded([&] {
    RequireGain(redGain, QZ_ERROR_RED_GAIN_OUT_OF_RANGE);
    RequireGain(greenGain, QZ_ERROR_GREEN_GAIN_OUT_OF_RANGE);
    RequireGain(blueGain, QZ_ERROR_BLUE_GAIN_OUT_OF_RANGE);
    if (!redTable || !greenTable || !blueTable) throw QZ_ERROR_NULL_POINTER;
    if (bitDepth > 16) throw QZ_ERROR_UNSUPPORTED_BIT_DEPTH;
    const uint32_t red = FixedPointGain(redGain), green = FixedPointGain(greenGain),
                   blue = FixedPointGain(blueGain);
    // Brings a full-range sample of the bit depth to 8 bits, upwards for depths below 8.
    const uint32_t shift = bitDepth == 0 ? 10 : bitDepth + 2;
    const uint32_t count = bitDepth < kWideDepth ? 256 : 65536;
    for (uint32_t n = 0; n < count; ++n) {
      // Clamping comes before the move into place, or a bright value would spill into the next
      // channel's bits. With 10 fraction bits in the gain, a gain of 2 at depth 8 takes 200 to
      // 400, stored as 255.
      redTable[n] = std::min(255U, n * red >> shift) << 16;
      greenTable[n] = std::min(255U, n * green >> shift) << 8;
      blueTable[n] = std::min(255U, n * blue >> shift);
    }
  });
}

// The tables must come from a bit depth on the same side of `kWideDepth`: samples index them with
// no bounds check.
int32_t Gen_BayerColorDecode(uint32_t* destination, const void* source, uint32_t height, uint32_t width,
                             uint32_t destinationLineWidth, uint32_t sourceLineWidth,
                             const uint32_t* redTable, const uint32_t* greenTable, const uint32_t* blueTable,
                             uint32_t pattern, uint32_t bitDepth) {
  return Guarded([&] {
    if (!destination || !source || !redTable || !greenTable || !blueTable) throw QZ_ERROR_NULL_POINTER;
    // One row or one column has no neighbour to take a colour from.
    if (height < 2 || width < 2 || destinationLineWidth < width || sourceLineWidth < width)
      throw QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE;
    if (pattern > 3) throw QZ_ERROR_UNSUPPORTED_BAYER_PATTERN;
    if (bitDepth > 16) throw QZ_ERROR_UNSUPPORTED_BIT_DEPTH;
    const ColourTables tables{redTable, greenTable, blueTable};
    if (bitDepth < kWideDepth) {
      DecodeByTables(destination, static_cast<const uint8_t*>(source), height, width, destinationLineWidth,
                     sourceLineWidth, tables, pattern);
    } else {
      DecodeByTables(destination, static_cast<const uint16_t*>(source), height, width, destinationLineWidth,
                     sourceLineWidth, tables, pattern);
    }
  });
}
