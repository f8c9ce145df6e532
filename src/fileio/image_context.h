// The description of the file that a PNG read or write works on.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/memory.h"
#include "fileio/palette.h"

namespace qz {

enum class ColourClass : uint32_t { kDirect = 1, kColourTable = 2 };

struct ImageContext {
  const char* path = nullptr;  // as the caller gave it; a path is only ever opened as it stands
  uint64_t fileSize = 0;
  ColourClass colourClass = ColourClass::kDirect;
  uint32_t columns = 0;
  uint32_t rows = 0;
  uint32_t depth = 8;  // bits per sample
  Palette colourTable;
  float resolutionX = 0.0f;  // pixels per resolution unit
  float resolutionY = 0.0f;
};

}  // namespace qz
