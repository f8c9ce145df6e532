// The image data type as the library declares it to the host.
#pragma once

#include <cstdint>

#include "qzocore/host.h"

namespace qz {

// The counted strings that the host receives by handle.
struct ImageDataTypeNames {
  QzHostHandle typeName1;
  QzHostHandle typeName2;
  QzHostHandle libraryPattern;
  QzHostHandle open;
  QzHostHandle close;
  QzHostHandle flatten;
  QzHostHandle flatten2;
  QzHostHandle unflatten;
};

ImageDataTypeNames ImageDataType();

// The host's type descriptor of an image value.
const void* ImageTypeDescriptor();

inline constexpr uint32_t kImageTypeDescriptorSize = 62;

}  // namespace qz
