// Flattening an image into bytes, and rebuilding it from them.
#include <cstring>

#include "core/guard.h"
#include "core/host_hooks.h"
#include "core/memory.h"
#include "core/thread_core.h"
#include "serial/flatten.h"
#include "serial/flattened_forms.h"

namespace qz {
namespace {

// What `FlattenImageToRPCData` hands out: the record, and what writing it needs.
struct FlattenHandle {
  RemoteImageRecord record;
  // Borrowed, not owned. Writing reads the name and the host cookie from it again, so the image
  // must stay alive, with its name unchanged, until the handle has been written.
  const Image* image;
  int32_t version;
  uint64_t headerSize;
  uint64_t payloadSize;

  // An upper bound of what `Write` produces: by reference, the forms from 0x80000 on stop after a
  // few header bytes.
  uint64_t size() const { return SaturatingAdd(headerSize, payloadSize); }
};

// Also runs on a handle whose conversion threw halfway, which is why `MakeHandle` zeroes the
// memory first.
struct HandleDeleter {
  void operator()(FlattenHandle* handle) const {
    ReleaseRecord(handle->record, false, QZ_REMOTE_RECORD_V1000);
    DisposeMemory(handle);
  }
};
using OwnedHandle = std::unique_ptr<FlattenHandle, HandleDeleter>;

// Resolves the "newest" marker to the current form and refuses forms that can only be read.
uint32_t FormOf(uint32_t version) {
  const uint32_t form = version == QZ_FLATTEN_NEWEST ? uint32_t{QZ_FLATTEN_FORM_CURRENT} : version;
  if (!IsWritableForm(form)) throw QZ_ERROR_INITIALIZATION;
  return form;
}

OwnedHandle MakeHandle(const Image& image, RecordRequest request, uint32_t version) {
  const uint32_t form = FormOf(version);
  // Owned from the first moment, so that an exception in the conversion or the size calculation
  // releases the record and the memory.
  OwnedHandle handle(static_cast<FlattenHandle*>(Allocate(sizeof(FlattenHandle))));
  std::memset(handle.get(), 0, sizeof(FlattenHandle));
  // That form has no flatten-type field: an image by reference would come back as nothing.
  request.byReferenceAllowed = form != QZ_FLATTEN_FORM_70100;
  ConvertToRecord(handle->record, image, QZ_REMOTE_RECORD_V1000, request);
  const FormSizes sizes = SizesOf(form, handle->record, image.name ? std::strlen(image.name) : 0);
  handle->image = &image;
  handle->version = static_cast<int32_t>(form);
  handle->headerSize = sizes.header;
  handle->payloadSize = sizes.payload;
  return handle;
}

uint64_t Write(const FlattenHandle& handle, uint8_t* out) {
  return WriteForm(out, static_cast<uint32_t>(handle.version), handle.record, *handle.image);
}

// The parsed record points into the array's own bytes, so the array must stay unchanged until the
// conversion has ended.
void Unflatten(Image*& image, const Array1D_struct* array) {
  if (!array) throw QZ_ERROR_INITIALIZATION;
  uint32_t count = 0;
  const void* data = nullptr;
  // An array that cannot be read and an empty one end in the same error.
  if (StatusOf([&] {
        count = ArraySize(*array);
        if (count != 0) data = ArrayData(*array);
      }) != QZ_OK ||
      count == 0)
    throw QZ_ERROR_INITIALIZATION;
  ReadForm form = ReadFlattened(ByteSpan(static_cast<const uint8_t*>(data), count));
  // Only a host thread is sent to the host's session of the image; a C thread's bytes go where it said.
  if (form.record.flattenType != QZ_FLATTEN_BY_REFERENCE && !form.record.uniqueName && InHostEnvironment())
    Host().findUnflattenDestination(form.hostCookie, form.nameOrNull(), &image);
  // The status is held back: a missing or invalid image is reported as an initialization error
  // first, and only with a valid image does the conversion's own error come through.
  const int32_t status =
      StatusOf([&] { ConvertFromRecord(image, form.record, QZ_REMOTE_RECORD_V1000, form.nameOrNull()); });
  if (!image || !IsImage(image)) throw QZ_ERROR_INITIALIZATION;
  ThrowIfFailed(status);
}

}  // namespace

// Appends behind the bytes already in the array. The array grows to the upper bound before
// anything is written.
void AppendFlattened(Array1D_struct& array, const Image& image, RecordRequest request, uint32_t version) {
  const OwnedHandle handle = MakeHandle(image, request, version);
  const uint32_t oldCount = ArraySize(array);
  const uint64_t total = SaturatingAdd(oldCount, handle->size());
  if (total >= QZ_ARRAY_HOST_FORM) throw QZ_ERROR_CONTAINER_LIMIT_UINT32;
  ResizeArray(array, 1, static_cast<uint32_t>(total));
  // Fetched after the resize, so that it points into the array as resized.
  auto* destination = static_cast<uint8_t*>(NonNull(ArrayData(array))) + oldCount;
  const uint64_t written = Write(*handle, destination);
  // Cuts off what a by-reference image did not use. With 100 old bytes, form 0x90000 and no
  // payload, the array grows to 180, 12 bytes are written, and it ends at 112.
  if (handle->version >= QZ_FLATTEN_FORM_80000 && handle->record.flattenType == QZ_FLATTEN_BY_REFERENCE)
    ResizeArray(array, 1, static_cast<uint32_t>(oldCount + written));
}

}  // namespace qz

using namespace qz;

// Hands out an owning handle, which `DisposeRPCData` releases, and the buffer size that
// `FlattenRPCDataToStream` demands.
int32_t FlattenImageToRPCData(const Image* image, QzSettingsSource source, int32_t compression,
                              uint32_t flattenType, uint32_t quality, int32_t uniqueName,
                              uint32_t privateImage, uint32_t version, void** handle, uint64_t* size) {
  return Guarded([&] {
    const Image& from = Required(image);
    void*& out = Required(handle);
    uint64_t& outSize = Required(size);
    OwnedHandle made =
        MakeHandle(from, {source, compression, flattenType, quality, uniqueName, privateImage}, version);
    outSize = made->size();
    // Ownership passes to the caller as the last step, after everything that can throw.
    out = made.release();
  });
}

// The handle stays the caller's and can be written again.
int32_t FlattenRPCDataToStream(void* handle, uint8_t* buffer, uint64_t capacity, uint64_t* written) {
  return Guarded([&] {
    const auto& flattened = *static_cast<const FlattenHandle*>(NonNull(handle));
    NonNull(buffer);
    // The full bound is demanded even where fewer bytes follow; `written` gives the true count.
    if (capacity < flattened.size()) throw QZ_ERROR_BUFFER_TOO_SMALL;
    StoreIfWanted(written, Write(flattened, buffer));
  });
}

void DisposeRPCData(void* handle) {
  if (handle) HandleDeleter()(static_cast<FlattenHandle*>(handle));
}

int32_t FlattenImageToArray1D_v3(const Image* image, Array1D_struct* array, QzSettingsSource source,
                                 int32_t compression, uint32_t flattenType, uint32_t quality,
                                 int32_t uniqueName, uint32_t privateImage, uint32_t version) {
  return Guarded([&] {
    const Image& from = Required(image);
    AppendFlattened(Required(array), from,
                    {source, compression, flattenType, quality, uniqueName, privateImage}, version);
  });
}

int32_t FlattenImageToArray1D2(const Image* image, Array1D_struct* array, QzSettingsSource source,
                               int32_t compression, uint32_t flattenType, uint32_t quality,
                               uint32_t privateImage, uint32_t version) {
  return FlattenImageToArray1D_v3(image, array, source, compression, flattenType, quality, 0, privateImage,
                                  version);
}

// Uses the form for which `MakeHandle` forbids flattening by reference.
int32_t FlattenImageToArray1D(const Image* image, Array1D_struct* array) {
  return FlattenImageToArray1D_v3(image, array, QZ_SETTINGS_FLATTEN, 0, 0, 0, 0, 0, QZ_FLATTEN_FORM_70100);
}

// The image that `*image` points to may be null on entry, but not once the conversion is over.
int32_t UnflattenImageFromArray1D(Image** image, const Array1D_struct* array) {
  return Guarded([&] { Unflatten(Required(image), array); });
}
