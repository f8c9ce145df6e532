// The exports that move pixels between images and bitmaps in memory.
#include "core/array.h"
#include "core/guard.h"
#include "fileio/bmp/bmp_file_io.h"
#include "qzocore/dib.h"

int32_t DIBToImage(const void* header, const void* pixels, Image* image, Array1D_struct* palette,
                   int32_t dropExtraInfo) {
  return qz::Guarded([&] {
    qz::BMPFileIO format;
    // `header` and `pixels` are separate pointers because the two parts need not be adjacent. The
    // flag is inverted: 0 keeps the extra information.
    format.ReadDib(static_cast<const uint8_t*>(qz::NonNull(header)),
                   static_cast<const uint8_t*>(qz::NonNull(pixels)), qz::Required(image), palette,
                   dropExtraInfo == 0);
  });
}

int32_t ImageToDIB(const Image* image, Array1D_struct* palette, void** block, void** pixels,
                   int32_t globalBlock) {
  return qz::Guarded([&] {
    // A null value in the slot asks for a new block. It is overwritten only after WriteDib
    // returns, so a failure leaves the caller's pointer unchanged.
    void*& target = qz::Required(block);
    qz::BMPFileIO format;
    uint8_t* made = format.WriteDib(
        qz::Required(image), qz::PaletteOfArray(palette),
        {static_cast<uint8_t*>(target), reinterpret_cast<uint8_t**>(pixels), globalBlock != 0});
    target = made;
  });
}
