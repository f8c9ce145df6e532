// The exports that read and write image files.
#include "core/guard.h"
#include "core/image/layout.h"
#include "core/image/lifecycle.h"
#include "core/image/pixel_types.h"
#include "fileio/entry_points.h"

namespace {

using qz::NonNull;
using qz::Required;

// Null passes unchecked only together with size 0; with any other size the pointer goes through
// NonNull.
const void* DataOf(const void* data, uint32_t size) { return size ? NonNull(data) : data; }

}  // namespace

int32_t ReadImage(Image* image, const char* path, const uint32_t* rawDescriptor, int32_t paletteWanted,
                  Array1D_struct* typeName, uint32_t* dataFormat, Array1D_struct* palette) {
  return qz::Guarded([&] {
    // The null stream selects the file route, where a null or empty path is
    // QZ_ERROR_UNABLE_TO_READ_DATA.
    qz::ReadImageFromSource(path, nullptr, Required(image),
                            {rawDescriptor, paletteWanted != 0, typeName, dataFormat, palette});
  });
}

int32_t ReadImageString(Image* image, const void* data, uint32_t size, Array1D_struct* typeName) {
  return qz::Guarded([&] {
    Oculon::ReadCharStream stream(DataOf(data, size), size);
    // The path is null because a stream is given. Without a raw descriptor the formats are always
    // probed, and no palette or data format is reported.
    qz::ReadImageFromSource(nullptr, &stream, Required(image), {nullptr, false, typeName, nullptr, nullptr});
  });
}

int32_t ReadImageStringEx(Image* image, const void* data, uint32_t size, const uint32_t* rawDescriptor,
                          int32_t paletteWanted, Array1D_struct* typeName, uint32_t* dataFormat,
                          Array1D_struct* palette) {
  return qz::Guarded([&] {
    Oculon::ReadCharStream stream(DataOf(data, size), size);
    // Raw data needs a file, so a descriptor whose first word is not 0 ends in
    // QZ_ERROR_UNSUPPORTED_FILE_TYPE here. A null descriptor, or one that starts with 0, leads to
    // the normal probing.
    qz::ReadImageFromSource(nullptr, &stream, Required(image),
                            {rawDescriptor, paletteWanted != 0, typeName, dataFormat, palette});
  });
}

int32_t qzocore_GetFileInfo(const char* path, Array1D_struct* typeName, uint32_t* dataFormat,
                            uint32_t* imageType, uint32_t* width, uint32_t* height,
                            QzFileCalibration* calibration) {
  return qz::Guarded([&] {
    // An empty path gives QZ_ERROR_FILE_NOT_FOUND, while a null one gives
    // QZ_ERROR_CANNOT_READ_OCULON_INFO.
    qz::ProbeFileInfo(path, nullptr, {typeName, dataFormat, imageType, width, height, calibration});
  });
}

int32_t GetFileStringInfo(const void* data, uint32_t size, Array1D_struct* typeName, uint32_t* dataFormat,
                          uint32_t* imageType, uint32_t* width, uint32_t* height,
                          QzFileCalibration* calibration) {
  return qz::Guarded([&] {
    // Stricter than ReadImageString: null data is refused even with size 0, with the same error
    // that a null path gets from qzocore_GetFileInfo.
    if (!data) throw QZ_ERROR_CANNOT_READ_OCULON_INFO;
    Oculon::ReadCharStream stream(data, size);
    qz::ProbeFileInfo(nullptr, &stream, {typeName, dataFormat, imageType, width, height, calibration});
  });
}

int32_t WriteImage(const Image* image, const char* path, const uint32_t* options, const char* typeName,
                   Array1D_struct* palette) {
  return qz::Guarded([&] {
    const auto entries = qz::PaletteOfArray(palette);
    qz::WriteImageByTypeName(path, Required(image), options, typeName, entries);
  });
}

int32_t WriteImageEx(const Image* image, const char* path, const uint32_t* options, uint32_t typeIndex,
                     Array1D_struct* palette) {
  return qz::Guarded([&] {
    const auto entries = qz::PaletteOfArray(palette);
    // A null path must not reach WriteImageByTypeIndex, which would take it as the sign to write
    // into the host output, and that is null here. The empty string keeps the write on the file
    // route.
    qz::WriteImageByTypeIndex(path ? path : "", nullptr, Required(image), options, typeIndex, entries);
  });
}

int32_t WriteImageStringEx(const Image* image, Array1D_struct* destination, const uint32_t* options,
                           uint32_t typeIndex, Array1D_struct* palette) {
  return qz::Guarded([&] {
    const auto entries = qz::PaletteOfArray(palette);
    // The null path is what directs the format's output into `destination`.
    qz::WriteImageByTypeIndex(nullptr, &Required(destination), Required(image), options, typeIndex, entries);
  });
}

// Wraps the caller's memory in an image and lets ReadImageString decode into it. The wrapper's
// line step must equal the caller's lineBytes, and this is checked before any data is read.
int32_t Priv_C_ReadFileString(void* buffer, void* origin, uint32_t lineBytes, ImageType type, int32_t width,
                              int32_t height, int32_t border, const void* data, uint32_t size) {
  return qz::Guarded([&] {
    qz::RequireValidImageType(type);
    const int bytesPerPixel = qz::BytesPerPixel(type);
    // The division rounds down, so 100 bytes of 8-byte pixels count as 12 pixels. Such a remainder
    // also rules out ownLayout through the modulo test below.
    const int32_t lineWidth = static_cast<int32_t>(lineBytes / static_cast<uint32_t>(bytesPerPixel));
    const auto address = reinterpret_cast<uintptr_t>(origin);
    // Lines laid out as the library lays them are used as they stand; others from the buffer's start.
    const bool ownLayout =
        origin == qz::GetAlignedBufferEnd(NonNull(buffer), lineWidth, border, bytesPerPixel) &&
        address % qz::GetImageBufferAlignment() == 0 && lineBytes % qz::GetImageBufferAlignment() == 0 &&
        int64_t{lineBytes} >= int64_t{width} + 2 * int64_t{border} && lineBytes % bytesPerPixel == 0;
    Image* made = nullptr;
    qz::ThrowIfFailed(NewExternalImage(&made, type, width, height, border, buffer, ownLayout));
    // Takes over the image as soon as its creation has succeeded, so that the throws below release
    // it too.
    const qz::AutoKPImage wrapper(made);
    // The product is a multiple of the pixel size, so a lineBytes that is not one always fails
    // here. It is formed in 64 bits to keep a wide line from overflowing.
    if (static_cast<int64_t>(wrapper->lineWidth) * bytesPerPixel != lineBytes)
      throw QZ_ERROR_EXTERNAL_BUFFER_ALIGNMENT;
    // ReadImageString has its own guard and returns a status, which must be turned back into an
    // exception for the outer guard to report it.
    qz::ThrowIfFailed(ReadImageString(wrapper.get(), data, size, nullptr));
  });
}

int32_t Priv_C_ReadFileStringInfo(const void* data, uint32_t size, uint32_t* dataFormat, uint32_t* imageType,
                                  uint32_t* width, uint32_t* height, QzFileCalibration* calibration) {
  // Needs no guard of its own, because the called export already has one.
  return GetFileStringInfo(data, size, nullptr, dataFormat, imageType, width, height, calibration);
}
