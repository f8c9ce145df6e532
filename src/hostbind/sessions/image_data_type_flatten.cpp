// The callbacks through which the host stores image values as bytes and makes them images again.
#include "core/guard.h"
#include "core/host_array.h"
#include "core/thread_core.h"
#include "qzocore/flatten.h"
#include "qzocore/host.h"
#include "serial/flatten_table.h"

using namespace qz;

namespace {

// The bits of the flags that ask for the remote settings.
constexpr uint32_t kRemoteSettingsFlags = 0x1000 | 0x2000;

// The bytes after the host string's length, when the host has given a string to fill.
uint8_t* FlattenDestination(const uint32_t* size, const QzHostHandle* bytes) {
  if (!bytes || !*bytes || !**bytes || !size || *size == 0) return nullptr;
  return **bytes + sizeof(int32_t);
}

int32_t* SignedSize(uint32_t* size) { return reinterpret_cast<int32_t*>(size); }

}  // namespace

int32_t PX_ImageDTFlatten(Image* image, uint32_t* size, QzHostHandle* bytes) {
  PX_SetThreadCore(kHostThreadCore);
  if (IsImage(image) != 1) return QZ_OK;
  FlattenImageIntoTable(image, SignedSize(size), FlattenDestination(size, bytes), 1, 0, 0);
  return QZ_OK;
}

int32_t PX_ImageDTFlatten2(Image* image, uint32_t* size, QzHostHandle* bytes, uint32_t flags, int32_t start,
                           int32_t end) {
  PX_SetThreadCore(kHostThreadCore);
  const bool keyed = start != 0 && end != 0;
  if (!keyed && IsImage(image) != 1) return QZ_OK;
  const uint32_t variant = (flags & kRemoteSettingsFlags) != 0 ? 0 : 1;
  // The keys are kept in 32 bits, as the host gives them.
  const auto length =
      static_cast<int32_t>(end != 0 ? static_cast<uint32_t>(end) - static_cast<uint32_t>(start) : 0);
  FlattenImageIntoTable(image, SignedSize(size), FlattenDestination(size, bytes), variant, start, length);
  return QZ_OK;
}

int32_t PX_ImageDTUnFlatten(Image** image, QzHostHandle* bytes) {
  PX_SetThreadCore(kHostThreadCore);
  if (!image) return QZ_OK;
  const int32_t status = Guarded([&] {
    const Array1D_struct array = HostArray<Array1D_struct>(Required(bytes, QZ_ERROR_MEMORY));
    return UnflattenImageFromArray1D(image, &array);
  });
  if (status != QZ_OK) NewImage(image, QZ_IMAGE_U8, 0, 0, 0);
  return QZ_OK;
}
