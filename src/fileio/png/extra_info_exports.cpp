// The exports that write and read images with what travels with them.
#include <cerrno>

#include "core/errors/file_errors.h"
#include "core/guard.h"
#include "core/image/lifecycle.h"
#include "core/image/resize.h"
#include "fileio/entry_points.h"
#include "fileio/png/extra_info_file_io.h"
#include "pixel/convert/convert.h"

namespace qz {
namespace {

FilePtr OpenNamedFile(const char* path) {
  // A null or empty path is reported as a missing file without trying to open it.
  if (!path || !*path) throw QZ_ERROR_FILE_NOT_FOUND;
  FilePtr file(OpenFileForReading(path));
  if (!file) throw FileErrorStatus(errno);
  return file;
}

void WriteWithExtraInfo(const Image& image, const char* path, Array1D_struct* hostOutput,
                        Array1D_struct* palette) {
  const auto entries = PaletteOfArray(palette);
  ExtraInfoFileIO format;
  // Must come before the write, because SetWriteInfo passes on what this stores.
  format.PrepareWrite(const_cast<Image&>(image));
  // A null path selects the caller's array as the output. The file exports therefore pass an empty
  // string for a null path, so that it is not mistaken for that choice.
  format.SetHostOutput(path ? nullptr : hostOutput);
  WriteWithAttempts(format, path, image, nullptr, entries);
}

// HSL images are written as RGB32.
template <class Write>
void WriteAsRgbIfHsl(const Image& image, Write&& write) {
  // Other types go through without a copy. For HSL the extra information is taken from the RGB32
  // copy, since that is the image PrepareWrite sees.
  if (image.pixelType != QZ_IMAGE_HSL32) return write(image);
  const AutoKPImage rgb = MakeImage({QZ_IMAGE_RGB32, image.width, image.height, image.border});
  ConvertImage(image, *rgb);
  write(*rgb);
}

}  // namespace
}  // namespace qz

using qz::Required;

int32_t ReadImageAndOculonInfo(Image* image, const char* path, int32_t paletteWanted,
                               Array1D_struct* palette) {
  return qz::Guarded([&] {
    // Checked outside the inner try, because without an image there is nothing to empty.
    Image& target = Required(image);
    try {
      const qz::FilePtr file = qz::OpenNamedFile(path);
      qz::ExtraInfoFileIO format;
      if (!format.ReadFile(path, file.get(), target,
                           {nullptr, paletteWanted != 0, nullptr, nullptr, palette}))
        throw QZ_ERROR_UNABLE_TO_READ_DATA;
    } catch (...) {
      // A failed read empties the image to 0 by 0. A status thrown by Resize is swallowed, so the
      // caller gets the error of the read, which the throw below passes on.
      try {
        qz::Resize(target, 0, 0);
      } catch (KPLIBError_enum) {
      }
      throw;
    }
  });
}

int32_t WriteImageAndOculonInfo(const Image* image, const char* path, Array1D_struct* palette) {
  return qz::Guarded([&] { qz::WriteWithExtraInfo(Required(image), path ? path : "", nullptr, palette); });
}

int32_t WriteImageAndOculonInfoString(const Image* image, Array1D_struct* destination,
                                      Array1D_struct* palette) {
  return qz::Guarded(
      [&] { qz::WriteWithExtraInfo(Required(image), nullptr, &Required(destination), palette); });
}

int32_t Common_WriteImageAndOculonInfo(const Image* image, const char* path, Array1D_struct* palette) {
  return qz::Guarded([&] {
    qz::WriteAsRgbIfHsl(Required(image), [&](const Image& written) {
      qz::WriteWithExtraInfo(written, path ? path : "", nullptr, palette);
    });
  });
}

int32_t Common_WriteImageAndOculonInfoString(const Image* image, Array1D_struct* destination,
                                             Array1D_struct* palette) {
  return qz::Guarded([&] {
    Array1D_struct& output = Required(destination);
    qz::WriteAsRgbIfHsl(Required(image), [&](const Image& written) {
      qz::WriteWithExtraInfo(written, nullptr, &output, palette);
    });
  });
}

int32_t ReadImageAndDescriptorInfo(const char* path, Image* image, uint8_t** descriptor, uint32_t* size) {
  return qz::Guarded([&] {
    Image& target = Required(image);
    uint8_t*& block = Required(descriptor);
    uint32_t& length = Required(size);
    const qz::FilePtr file = qz::OpenNamedFile(path);
    qz::TemplateFileIO format;
    // ReadFile would load the descriptor into the image and leave nothing to take.
    if (!format.ReadFileKeepingTemplate(path, file.get(), target, {})) throw QZ_ERROR_UNABLE_TO_READ_DATA;
    uint32_t taken = 0;
    // The outputs are set only after a successful read. Ownership passes to the caller here; a
    // file without a descriptor gives null and 0.
    block = format.TakeTemplate(taken).release();
    length = taken;
  });
}

int32_t WriteImageAndDescriptorInfo(const char* path, const Image* image, const uint8_t* descriptor,
                                    uint32_t size) {
  return qz::Guarded([&] {
    // The format only points at the descriptor, which must stay valid until the write is over.
    qz::TemplateFileIO format(descriptor, size);
    qz::WriteWithAttempts(format, path ? path : "", Required(image), nullptr, {});
  });
}
