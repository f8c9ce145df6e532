// The codec's entry points. They run on the calling thread and keep nothing between calls; failures are
// thrown as the exceptions of `exceptions.h` or, for the library allocator, as `KPLIBError_enum`.
#pragma once

#include "jpeg2000/encode_params.h"
#include "jpeg2000/output_format.h"

namespace qz::jp2 {

// Encodes `image` into a JP2 file at `params.filePath`: one tile, one quality layer, code-blocks of 64 x 64.
// The rows are read from `*image.rowCursor`, which is advanced past them. The file is written in one piece
// once the whole codestream is built; a write failure is `FileException` 1.
void EncodeJP2Image(const JP2EncodeParams& params, JP2ImageDesc& image);

}  // namespace qz::jp2
