/*
 * Tells which core the calling thread uses, and treats any value but zero as the host environment.
 */
#pragma once

#include <cstdint>

#include "qzocore/environment.h"

namespace qz {

inline constexpr uint32_t kCThreadCore = 0;
inline constexpr uint32_t kHostThreadCore = 1;

uint32_t ThreadCore();

inline bool InHostEnvironment() { return ThreadCore() != kCThreadCore; }

}  // namespace qz
