// Rate control of the one quality layer (post-compression optimisation after T.800 Annex J).
#pragma once

#include "jpeg2000/encode_tile.h"

namespace qz::jp2 {

// Sets the slope of every pass: positive on the code-block's convex hull of distortion reduction against
// bytes, 0 for a pass taken off the hull, -1 for one that reduces nothing beyond the hull point before it.
void ComputeHullSlopes(EncodeCodeBlock& block);

// Chooses the passes of layer 0 so that its packets take at most `targetBytes`, with as many hull passes
// as fit: every pass if all fit, else those down to the smallest hull slope that still fits, else none.
void AllocateLayer(EncodeTile& tile, double targetBytes);

}  // namespace qz::jp2
