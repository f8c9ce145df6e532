// The host exports that copy an image's pixels into the host's arrays.
#include <algorithm>
#include <cstring>

#include "core/host_array.h"
#include "hostbind/exports/function_ids.h"
#include "hostbind/exports/host_export.h"
#include "qzocore/colour.h"
#include "qzocore/image.h"
#include "qzocore/image_pixels.h"

using namespace qz;

namespace {

// The host's array for the image's pixel type: `handles` lists the types in the order of the arguments.
QzHostHandle HandleForType(ImageType type,
                           std::initializer_list<std::pair<ImageType, QzHostHandle>> handles) {
  // Only the type is compared, so a matching entry may return a null handle; Wrapped deals with
  // that afterwards.
  for (const auto& [accepted, handle] : handles) {
    if (accepted == type) return handle;
  }
  // An image type without an entry ends the export here, before any array is touched.
  throw QZ_ERROR_INVALID_IMAGE_TYPE;
}

// Turns the chosen handle into a record. A null handle is met with QZ_ERROR_MEMORY, so the caller
// has to supply the array for the image's own type, while the handles of the other types are never
// looked at.
Array2D_struct Wrapped(QzHostHandle handle) {
  return HostArray<Array2D_struct>(NonNull(handle, QZ_ERROR_MEMORY));
}

// The common course of both grey exports: resolve the image, hold it shared, let `choose` pick the
// array for its pixel type, then convert the rectangle into that array. The exports differ only in
// the types that `choose` accepts.
template <class Choose>
void ImageToArray(QzHostImage* value, QzHostHandle rect, QzErrorCluster* error, Choose&& choose) {
  HostExport(error, kImageToArrayId, [&] {
    Image& image = Resolved(value);
    HeldImages held(Shared(&image));
    // The pixel type is read after the image is held, so the array is chosen for the same state of
    // the image that is converted.
    Array2D_struct array = Wrapped(choose(image.pixelType));
    const QzRect area = HostRectangle(rect);
    ThrowIfFailed(ConvertToArray(&image, &array, &area));
    // The status of the release becomes the result, so a failed unlock is reported even though the
    // pixels were copied.
    return held.Release();
  });
}

// Stands in for the work of the bounded exports. It takes no arguments, so their images and arrays
// are neither resolved nor locked.
int32_t TimeBoundedExecution() { return QZ_ERROR_TIME_BOUNDED_EXECUTION_UNSUPPORTED; }

}  // namespace

// There is no array for unsigned 16-bit pixels here, so a QZ_IMAGE_U16 image fails with
// QZ_ERROR_INVALID_IMAGE_TYPE.
void PX_ImageToArray(QzHostImage* value, QzHostHandle rect, QzHostHandle u8, QzHostHandle i16,
                     QzHostHandle sgl, QzErrorCluster* error) {
  ImageToArray(value, rect, error, [&](ImageType type) {
    return HandleForType(type, {{QZ_IMAGE_U8, u8}, {QZ_IMAGE_I16, i16}, {QZ_IMAGE_SGL, sgl}});
  });
}

// Adds an array for QZ_IMAGE_U16. It reports under the same function id as the first version.
void PX_ImageToArray_v2(QzHostImage* value, QzHostHandle rect, QzHostHandle u8, QzHostHandle u16,
                        QzHostHandle i16, QzHostHandle sgl, QzErrorCluster* error) {
  ImageToArray(value, rect, error, [&](ImageType type) {
    return HandleForType(type,
                         {{QZ_IMAGE_U8, u8}, {QZ_IMAGE_U16, u16}, {QZ_IMAGE_I16, i16}, {QZ_IMAGE_SGL, sgl}});
  });
}

void PX_ColorImageToArray(QzHostImage* value, QzHostHandle rect, QzHostHandle colors, QzErrorCluster* error) {
  HostExport(error, kColorImageToArrayId, [&] {
    Image& image = Resolved(value);
    // The only array is wrapped before the image is held, because it does not depend on the pixel
    // type.
    Array2D_struct array = Wrapped(colors);
    HeldImages held(Shared(&image));
    // Called for its exception alone: both entries name the same handle and the result is dropped,
    // but any type other than RGB32 and HSL32 is refused.
    HandleForType(image.pixelType, {{QZ_IMAGE_RGB32, colors}, {QZ_IMAGE_HSL32, colors}});
    const QzRect area = HostRectangle(rect);
    ThrowIfFailed(ColorImageToArray(&image, &area, &array));
    return held.Release();
  });
}

// Both 32-bit colour types share `colors32`, while RGBU64 needs `colors64`. The array is therefore
// chosen and wrapped only once the image is held.
void PX_ColorImageToArray_v2(QzHostImage* value, QzHostHandle rect, QzHostHandle colors32,
                             QzHostHandle colors64, QzErrorCluster* error) {
  HostExport(error, kColorImageToArrayId, [&] {
    Image& image = Resolved(value);
    HeldImages held(Shared(&image));
    Array2D_struct array = Wrapped(
        HandleForType(image.pixelType,
                      {{QZ_IMAGE_RGB32, colors32}, {QZ_IMAGE_HSL32, colors32}, {QZ_IMAGE_RGBU64, colors64}}));
    const QzRect area = HostRectangle(rect);
    ThrowIfFailed(ColorImageToArray(&image, &area, &array));
    return held.Release();
  });
}

// The first four parameters are unnamed because they are not used; only the cluster receives
// something, the error of TimeBoundedExecution.
void PX_ImageToArray_Bounded(QzHostImage*, QzHostHandle, QzHostHandle, QzHostHandle, QzHostHandle,
                             QzErrorCluster* error) {
  HostExport(error, kImageToArrayId, TimeBoundedExecution);
}

void PX_ImageToArray_Bounded_v2(QzHostImage*, QzHostHandle, QzHostHandle, QzHostHandle, QzHostHandle,
                                QzHostHandle, QzErrorCluster* error) {
  HostExport(error, kImageToArrayId, TimeBoundedExecution);
}

void PX_ColorImageToArray_Bounded(QzHostImage*, QzHostHandle, QzHostHandle, QzErrorCluster* error) {
  HostExport(error, kColorImageToArrayId, TimeBoundedExecution);
}

void PX_ColorImageToArray_Bounded_v2(QzHostImage*, QzHostHandle, QzHostHandle, QzHostHandle,
                                     QzErrorCluster* error) {
  HostExport(error, kColorImageToArrayId, TimeBoundedExecution);
}
