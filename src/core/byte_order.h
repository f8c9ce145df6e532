#pragma once

#include <cstdint>

namespace qz {

// Exchanges the first and third byte of each of `count` three-byte pixels.
void SwapRedBlue24(uint8_t* pixels, uint64_t count);

}  // namespace qz
