/*
 * Gives the core a constant table of functions through which it resizes, measures and frees the
 * host's memory and deals with disposed images. The wrappers turn the host's status, where 0 is
 * success, into a bool.
 */
#include "hostbind/core_hooks.h"

#include "hostbind/link/host_functions.h"
#include "hostbind/sessions/sessions.h"
#include "qzocore/image.h"

namespace qz {
namespace {

bool ResizeNumericArray(HostHandle* handle, int32_t typeCode, int32_t dimensions, uint64_t count) {
  return HostCall<kNumericArrayResize>(typeCode, dimensions, handle, count) == 0;
}

// A null handle is allocated at the requested size and stored through the pointer; an existing one
// is resized. Callers can therefore start from null.
bool ResizeHandle(HostHandle* handle, uint64_t size) {
  if (*handle) return HostCall<kDSSetHandleSize>(*handle, size) == 0;
  *handle = HostCall<kDSNewHandle>(size);
  return *handle != nullptr;
}

uint64_t HandleSize(HostHandle handle) { return HostCall<kDSGetHandleSize>(handle); }

bool DisposeHandle(HostHandle handle) { return HostCall<kDSDisposeHandle>(handle) == 0; }

// Whatever the thread's environment, so that the host never runs the procedure for a disposed image.
void RemoveCleanupProcedure(Image* image) {
  if (!HostOffers<kRTSetCleanupProc>()) return;
  HostCall<kRTSetCleanupProc>(DisposeImageAtHostExit, reinterpret_cast<uint64_t>(image),
                              int32_t{kRemoveCleanupProc});
}

// The entries are matched by position, so their order has to follow the members of HostHooks.
constexpr HostHooks kHostBindingHooks = {
    ResizeNumericArray,      ResizeHandle,           HandleSize,
    DisposeHandle,           RemoveCleanupProcedure, UnregisterDisposedImage,
    FindUnflattenDestination};

}  // namespace

const HostHooks& HostBindingHooks() { return kHostBindingHooks; }

// Takes an untyped pointer because the host hands back the argument it was registered with.
int32_t DisposeImageAtHostExit(void* image) { return DisposeImage(static_cast<Image*>(image)); }

}  // namespace qz
