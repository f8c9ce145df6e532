// Halving searches over the steps of a walk.
#pragma once

#include <cstdint>

namespace qz {

// The first place in [low, high) at which `holds` becomes true (it stays true after), or high.
template <class Holds>
int64_t FirstWhere(int64_t low, int64_t high, const Holds& holds) {
  while (low < high) {
    const int64_t middle = low + (high - low) / 2;
    if (holds(middle)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

}  // namespace qz
