// Flattening images into byte arrays, for the exports and for the flatten table.
#pragma once

#include "core/array.h"
#include "serial/record.h"

namespace qz {

// As `FlattenImageToArray1D_v3` with a request of `ConvertToRecord`.
void AppendFlattened(Array1D_struct& array, const Image& image, RecordRequest request, uint32_t version);

}  // namespace qz
