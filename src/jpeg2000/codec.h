// The codec's entry points. They run on the calling thread and keep nothing between calls; failures are
// thrown as the exceptions of `exceptions.h` or, for the library allocator and the two features that the
// decoder refuses by status, as `KPLIBError_enum`.
#pragma once

#include <cstdint>
#include <span>

#include "jpeg2000/byte_chain.h"
#include "jpeg2000/encode_params.h"
#include "jpeg2000/output_format.h"

namespace qz::jp2 {

// Encodes `image` into a JP2 file at `params.filePath`: one tile, one quality layer, code-blocks of 64 x 64.
// The rows are read from `*image.rowCursor`, which is advanced past them. The file is written in one piece
// once the whole codestream is built; a write failure is `FileException` 1.
void EncodeJP2Image(const JP2EncodeParams& params, JP2ImageDesc& image);
// As `EncodeJP2Image`, appending the file's bytes to `file` instead of writing them; `params.filePath` is not
// used.
void BuildJP2File(const JP2EncodeParams& params, JP2ImageDesc& image, ByteChain& file);

// Reads the boxes in front of the codestream of the file at `params.filePath`. The palette is reported
// only when asked for and when the file maps exactly three channels through one.
void ReadJP2Header(const JP2EncodeParams& params, JP2HeaderInfo& info, bool paletteWanted);
void ReadJP2HeaderFrom(std::span<const uint8_t> bytes, JP2HeaderInfo& info, bool paletteWanted);

// Decodes the whole file at `params.filePath` into the buffer at `*image.rowCursor`, which is advanced past
// the rows it writes. `image.width`, `image.height` and `image.outputFormat` say what the buffer was made
// for: the image area (Xsiz - XOsiz) x (Ysiz - YOsiz) and the format that the file selects. Any other image
// is refused before anything is decoded (`DJP2CSException` 11). Releases the palette on success.
void DecodeJP2Image(const JP2EncodeParams& params, JP2ImageDesc& image);
void DecodeJP2ImageFrom(std::span<const uint8_t> bytes, JP2ImageDesc& image);

// The image area and output format that `DecodeJP2Image` will deliver for these bytes.
void JP2ReadLayout(std::span<const uint8_t> bytes, uint32_t& width, uint32_t& height, uint32_t& format);

}  // namespace qz::jp2
