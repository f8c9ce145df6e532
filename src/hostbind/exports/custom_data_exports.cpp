// The host exports of custom data.
#include <cstring>
#include <memory>

#include "core/host_array.h"
#include "core/image/lifecycle.h"
#include "core/memory.h"
#include "core/string_array.h"
#include "hostbind/exports/function_ids.h"
#include "hostbind/exports/host_export.h"
#include "hostbind/strings/host_strings.h"
#include "qzocore/custom_data.h"

using namespace qz;

namespace {

// DisposeKeys needs the number of keys as well as the array, so the deleter carries the count
// inside the unique_ptr.
struct KeysDisposer {
  uint32_t count;
  void operator()(char** keys) const { DisposeKeys(keys, count); }
};

// Writes the texts into the host's array of strings, whose element handles stay the host's. On failure the
// array is left empty.
void FillHostStringArray(QzHostHandle handle, std::span<char* const> texts) {
  Array1D_struct array = HostArray<Array1D_struct>(NonNull(handle, QZ_ERROR_MEMORY));
  const int32_t status = StatusOf([&] {
    // The count is set first, so that an element exists for each text stored by the loop.
    SetHostStringArrayCount(array, texts.size());
    for (size_t i = 0; i < texts.size(); ++i) SetHostStringArrayElement(array, i, texts[i]);
  });
  if (status != QZ_OK) {
    // The status of this cleanup is dropped on purpose of the order: the first failure, kept in
    // `status`, is the one rethrown.
    StatusOf([&] { ResizeHostStringArray(array, 0); });
    throw static_cast<KPLIBError_enum>(status);
  }
}

// Runs a change of the custom data. Its own failure is reported, unless the unlock fails.
template <class Change>
int32_t ChangeCustomData(QzHostImage* value, Change&& change) {
  Image& image = Resolved(value);
  HeldImages held(Exclusive(&image, PublicImageTag));
  const int32_t status = change(image);
  // Reached only when the data did change; a failed change skips it.
  if (status == QZ_OK) SuspendDisposalOfAllExtraInfo(&image);
  const int32_t unlocked = held.Release();
  return unlocked != QZ_OK ? unlocked : status;
}

}  // namespace

void PX_ReadCustomData(QzHostImage* value, const char* key, QzHostHandle bytes, uint32_t* size,
                       QzErrorCluster* error) {
  HostExport(error, kReadCustomDataId, [&] {
    Image& image = Resolved(value);
    HeldImages held(Shared(&image));
    void* data = nullptr;
    ThrowIfFailed(ReadCustomData(&image, key, &data, &Required(size)));
    // Takes ownership at once, because the checks and the copy below can throw and would otherwise
    // leak the buffer.
    const std::unique_ptr<void, decltype(&DisposeMemory)> owned(data, DisposeMemory);
    QzHostHandle string = NonNull(bytes, QZ_ERROR_MEMORY);
    // The length is given explicitly, so zero bytes inside the data do not cut it short.
    SetHostString(&string, {static_cast<const char*>(data), *size});
    return held.Release();
  });
}

void PX_WriteCustomData(QzHostImage* value, const char* key, const void* bytes, uint32_t size,
                        QzErrorCluster* error) {
  HostExport(error, kWriteCustomDataId, [&] {
    // ChangeCustomData resolves and locks the image before it calls this, so the lambda only
    // passes on the key, the bytes and their size.
    return ChangeCustomData(value, [&](Image& image) { return WriteCustomData(&image, key, bytes, size); });
  });
}

void PX_RemoveCustomData(QzHostImage* value, const char* key, QzErrorCluster* error) {
  HostExport(error, kRemoveCustomDataId, [&] {
    return ChangeCustomData(value, [&](Image& image) { return RemoveCustomData(&image, key); });
  });
}

void PX_EnumerateCustomKeys(QzHostImage* value, QzHostHandle keys, uint32_t* count, QzErrorCluster* error) {
  HostExport(error, kEnumerateCustomKeysId, [&] {
    Image& image = Resolved(value);
    // Cleared before the lock, so a later failure leaves 0; the real count is stored only after
    // the host's array has been filled.
    Required(count) = 0;
    HeldImages held(Shared(&image, PublicImageTag));
    char** found = nullptr;
    uint32_t keyCount = 0;
    ThrowIfFailed(EnumerateCustomKeys(&image, &found, &keyCount));
    // Owned from here on, so the keys are disposed of even when filling the host's array throws.
    const std::unique_ptr<char*, KeysDisposer> owned(found, KeysDisposer{keyCount});
    // The host receives copies of the texts through this view, which must not outlive `owned`.
    FillHostStringArray(keys, {found, keyCount});
    *count = keyCount;
    return held.Release();
  });
}
