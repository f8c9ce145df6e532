// Squared norms of the synthesis basis functions of each subband (T.800 Annex F filters), which weigh the
// distortion of coefficients against each other in rate control.
#pragma once

#include <cstdint>

namespace qz::jp2 {

enum class WaveletKind { kReversible53, kIrreversible97 };

// The band of `orientation` at decomposition level `level` (1 = finest); the LL band at `level` = L.
double BandWeight(WaveletKind kind, uint32_t orientation, uint32_t level);

// Squared norms of the columns of the inverse colour transform, for components 0 to 2.
double ColourWeight(WaveletKind kind, uint32_t component);

}  // namespace qz::jp2
