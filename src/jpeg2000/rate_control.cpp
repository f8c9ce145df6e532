/*
 * Picks the coding passes of the single layer so that the tile meets a byte budget.
 * ComputeHullSlopes rates each pass by distortion removed per byte, and AllocateLayer searches for
 * one slope threshold common to all code-blocks. Each trial assigns passes by that threshold and
 * runs the real packet code in counting mode, so header bytes are included. The trials overwrite
 * the layers of the passes, so the chosen threshold is applied last.
 */
#include "jpeg2000/rate_control.h"

#include <algorithm>
#include <limits>

#include "jpeg2000/packet_writer.h"

namespace qz::jp2 {
namespace {

// No slope is below -1, so as a threshold this value admits every pass.
constexpr double kTakeEverything = -1.0;

template <class Visit>
void ForEachBlock(EncodeTile& tile, Visit visit) {
  for (EncodeTileComponent& component : tile.components) {
    for (EncodeResolution& resolution : component.resolutions) {
      for (EncodeBand& band : resolution.bands) {
        for (EncodePrecinct& precinct : band.precincts) {
          for (EncodeCodeBlock& block : precinct.blocks) visit(block);
        }
      }
    }
  }
}

// Every pass up to the last one whose slope reaches `threshold` goes into layer 0.
void AssignPassesByThreshold(EncodeCodeBlock& block, double threshold) {
  // Passes before the cut come along whatever their slope, since a block's bytes are taken from
  // the front. Slopes 5, 0, 3, -1 at threshold 3 give layers 0, 0, 0, -1.
  size_t cut = 0;
  for (size_t i = 0; i < block.passes.size(); ++i) {
    if (block.passes[i].slope >= threshold) cut = i + 1;
  }
  for (size_t i = 0; i < block.passes.size(); ++i) block.passes[i].layer = i < cut ? 0 : -1;
}

uint64_t EstimateTileBytes(EncodeTile& tile) {
  // Counting changes the same state as writing. The reset before it clears an earlier trial's
  // tag-tree leaves, which SetLeaf could only lower; the one after it lets the next packets start
  // afresh.
  ResetPacketState(tile);
  uint64_t total = 0;
  ForEachPacket(tile,
                [&](uint32_t c, uint32_t r, uint32_t p) { total += CountPacketBytes(tile, c, r, p, 0); });
  ResetPacketState(tile);
  return total;
}

uint64_t BytesAtThreshold(EncodeTile& tile, double threshold) {
  ForEachBlock(tile, [&](EncodeCodeBlock& block) { AssignPassesByThreshold(block, threshold); });
  return EstimateTileBytes(tile);
}

}  // namespace

void ComputeHullSlopes(EncodeCodeBlock& block) {
  // A stack of hull points with strictly falling slopes. Ends 10, 30, 40 with distortions 30, 40,
  // 90 first give slopes 3 and 0.5; the third pass has 50 / 10 = 5 against the second, removes it,
  // and gets 60 / 30 = 2 against the first. The result is 3, 0, 2.
  Vector<size_t> hull;
  for (size_t i = 0; i < block.passes.size(); ++i) {
    CodingPass& pass = block.passes[i];
    pass.slope = kTakeEverything;
    for (;;) {
      const double rate = hull.empty() ? 0 : block.passes[hull.back()].end;
      const double distortion = hull.empty() ? 0 : block.passes[hull.back()].distortion;
      const double deltaD = pass.distortion - distortion;
      const double deltaR = pass.end - rate;
      if (deltaD <= 0) break;
      if (deltaR <= 0) {
        if (hull.empty()) {
          // Distortion removed for no bytes at the start is worth any price.
          pass.slope = std::numeric_limits<double>::max();
          hull.push_back(i);
          break;
        }
        // The earlier point costs no fewer bytes and removes less, so it leaves the hull and the
        // pass is measured against the one before.
        block.passes[hull.back()].slope = 0;
        hull.pop_back();
        continue;
      }
      const double slope = deltaD / deltaR;
      if (!hull.empty() && block.passes[hull.back()].slope <= slope) {
        block.passes[hull.back()].slope = 0;
        hull.pop_back();
        continue;
      }
      pass.slope = slope;
      hull.push_back(i);
      break;
    }
  }
}

void AllocateLayer(EncodeTile& tile, double targetBytes) {
  Vector<double> slopes;
  ForEachBlock(tile, [&](EncodeCodeBlock& block) {
    ComputeHullSlopes(block);
    for (const CodingPass& pass : block.passes) {
      if (pass.slope > 0) slopes.push_back(pass.slope);
    }
  });
  // If everything fits, this trial's assignment stands as the result.
  if (double(BytesAtThreshold(tile, kTakeEverything)) <= targetBytes) return;
  std::sort(slopes.begin(), slopes.end());
  slopes.erase(std::unique(slopes.begin(), slopes.end()), slopes.end());
  // Fewer bytes for larger thresholds: find the smallest threshold that fits.
  size_t low = 0, high = slopes.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (double(BytesAtThreshold(tile, slopes[middle])) <= targetBytes) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  // When no slope fits, infinity shuts out even passes with the largest finite slope.
  const double threshold = low < slopes.size() ? slopes[low] : std::numeric_limits<double>::infinity();
  ForEachBlock(tile, [&](EncodeCodeBlock& block) { AssignPassesByThreshold(block, threshold); });
}

}  // namespace qz::jp2
