// The host exports of image files, of files held in host strings, and of images found by name.
#include <optional>
#include <string>

#include "core/host_array.h"
#include "core/image/lifecycle.h"
#include "hostbind/exports/function_ids.h"
#include "hostbind/exports/host_export.h"
#include "hostbind/strings/host_strings.h"
#include "qzocore/image_files.h"
#include "serial/jpeg_string.h"

using namespace qz;

namespace {

// A host array that a file function may fill or read; none for a null handle, which the host cannot get
// back once made.
class OptionalHostArray {
 public:
  explicit OptionalHostArray(QzHostHandle handle) {
    if (handle) array_ = HostArray<Array1D_struct>(handle);
  }
  Array1D_struct* get() { return array_ ? &*array_ : nullptr; }

 private:
  std::optional<Array1D_struct> array_;
};

// A host array that the file function needs: a null handle is QZ_ERROR_MEMORY, as the host's own wrapping
// of a handle says, rather than a palette or extra bytes silently left out.
Array1D_struct HostBytes(QzHostHandle handle) {
  return HostArray<Array1D_struct>(NonNull(handle, QZ_ERROR_MEMORY));
}

const uint8_t* BytesOf(std::string_view text) { return reinterpret_cast<const uint8_t*>(text.data()); }

uint32_t SizeOf(std::string_view text) { return static_cast<uint32_t>(text.size()); }

}  // namespace

void PX_ReadImageAndOculonInfo(QzHostImage* value, const char* path, uint32_t paletteWanted,
                               QzHostHandle palette, QzErrorCluster* error) {
  HostExport(error, kReadImageAndInfoId, [&] {
    Image& image = Resolved(value);
    // Without a palette wanted the array is never touched, and the host may leave it out.
    OptionalHostArray colours(paletteWanted ? NonNull(palette, QZ_ERROR_MEMORY) : palette);
    HeldImages held(Exclusive(&image, PublicImageTag));
    ThrowIfFailed(ReadImageAndOculonInfo(&image, path, static_cast<int32_t>(paletteWanted), colours.get()));
    return held.Release();
  });
}

void PX_WriteImageAndOculonInfo(QzHostImage* value, const char* path, QzHostHandle palette,
                                QzErrorCluster* error) {
  HostExport(error, kWriteImageAndInfoId, [&] {
    Image& image = Resolved(value);
    Array1D_struct extra = HostBytes(palette);
    HeldImages held(Shared(&image));
    ThrowIfFailed(Common_WriteImageAndOculonInfo(&image, path, &extra));
    return held.Release();
  });
}

void PX_WriteImageAndOculonInfoString(QzHostImage* value, QzHostHandle bytes, QzHostHandle palette,
                                      QzErrorCluster* error) {
  HostExport(error, kWriteImageAndInfoStringId, [&] {
    Image& image = Resolved(value);
    Array1D_struct file = HostBytes(bytes);
    Array1D_struct extra = HostBytes(palette);
    HeldImages held(Shared(&image));
    ThrowIfFailed(Common_WriteImageAndOculonInfoString(&image, &file, &extra));
    return held.Release();
  });
}

void PX_WriteFile2(QzHostImage* value, const char* path, const char* typeName, QzHostHandle palette,
                   const uint32_t* options, QzErrorCluster* error) {
  HostExport(error, kWriteFileId, [&] {
    Array1D_struct colours = HostBytes(palette);
    Image& image = Resolved(value);
    HeldImages held(Shared(&image));
    ThrowIfFailed(WriteImage(&image, path, options, typeName, &colours));
    return held.Release();
  });
}

void Priv_ReadJPEGString(QzHostImage* value, QzHostHandle bytes, QzErrorCluster* error) {
  HostExport(error, kReadFileId, [&] {
    Image& image = Resolved(value);
    HeldImages held(Exclusive(&image));
    const std::string_view stream = HostStringText(bytes);
    DecodeJpegStringIntoImage(image, BytesOf(stream), SizeOf(stream));
    return held.Release();
  });
}

void Priv_PX_ReadFileString(QzHostImage* value, QzHostHandle bytes, QzHostHandle typeName,
                            QzErrorCluster* error) {
  HostExport(error, kPrivateId, [&] {
    Image& image = Resolved(value);
    HeldImages held(Exclusive(&image, PublicImageTag));
    OptionalHostArray name(typeName);
    const std::string_view file = HostStringText(bytes);
    ThrowIfFailed(ReadImageString(&image, file.data(), SizeOf(file), name.get()));
    return held.Release();
  });
}

void Priv_PX_ReadFileStringInfo(QzHostHandle bytes, QzHostHandle typeName, uint32_t* dataFormat,
                                uint32_t* imageType, uint32_t* width, uint32_t* height,
                                QzFileCalibration* calibration, QzErrorCluster* error) {
  HostExport(error, kPrivateId, [&] {
    OptionalHostArray name(typeName);
    const std::string_view file = HostStringText(bytes);
    return GetFileStringInfo(file.data(), SizeOf(file), name.get(), dataFormat, imageType, width, height,
                             calibration);
  });
}

void Priv_PX_GetImageFromName(QzHostHandle name, QzHostImage* value, QzErrorCluster* error) {
  HostExport(error, kPrivateId, [&] {
    const std::string terminated(HostStringText(name));
    Image* image = FindPublicImageByName(terminated.c_str());
    return image ? PX_RegisterPXImage(value, name, image) : QZ_OK;
  });
}
