/*
 * Lets a thread choose its environment and prepares the host functions once per process.
 * PX_SetThreadCore calls through an atomic pointer that starts at the preparing function and is
 * then switched to plain SetThreadCore, so later calls take no lock. The remaining exports accept
 * the host's module, look up its functions, and forward dialog and cleanup requests to it.
 */
#include <atomic>
#include <mutex>

#include "core/settings/settings.h"
#include "hostbind/dual.h"
#include "hostbind/link/host_functions.h"
#include "qzocore/host.h"

namespace qz {
namespace {

// Declared ahead because the pointer below starts with this function, whose body in turn stores to
// the pointer.
int32_t PrepareHostOnce(uint32_t core);

// constinit makes the mutex and the pointer ready before any dynamic initialisation, so even a
// call from another static initialiser finds them usable.
constinit std::mutex preparationMutex;
constinit std::atomic<int32_t (*)(uint32_t)> setThreadCore{PrepareHostOnce};

// The first call of the process fills the exported host functions, which leaves the thread in the host
// environment whatever `core` says.
int32_t PrepareHostOnce(uint32_t core) {
  SetThreadCore(core);
  const std::scoped_lock lock(preparationMutex);
  // Several threads may have loaded the old pointer before the switch; those that waited for the
  // lock find the host prepared and skip the filling.
  if (!HostPrepared()) {
    FillHostFunctionTable();
    MarkHostPrepared();
    // The store comes after the table is filled, and its release pairs with the acquire in
    // PX_SetThreadCore: a thread that sees the new pointer also sees the filled table.
    setThreadCore.store(SetThreadCore, std::memory_order_release);
  }
  return QZ_OK;
}

}  // namespace
}  // namespace qz

using namespace qz;

int32_t PX_SetThreadCore(uint32_t core) { return setThreadCore.load(std::memory_order_acquire)(core); }

uint32_t IsWirefold(void) { return HostPrepared() ? 1 : 0; }

int32_t SetPXRTModule(void* module) {
  GiveHostModule(module);
  return Guarded([] { InitSettingsOnce(); });
}

int32_t SetQZOcorePXRTModule(void* module) { return SetPXRTModule(module); }

int32_t SetPXRTTLSIndex(uint32_t key) {
  GiveHostModuleSlot(key);
  return Guarded([] { InitSettingsOnce(); });
}

int32_t SetQZOcorePXRTTLSIndex(uint32_t key) { return SetPXRTTLSIndex(key); }

int32_t PX_GetFunction_v2(const char* name, void** function) {
  return HostSide([&] {
    // A name that is not found leaves null in the output as well as failing.
    Required(function) = LookUpInHostModule(NonNull(name));
    if (!*function) throw QZ_ERROR_NOT_INITIALIZED;
  });
}

int32_t EnterAsyncCallback(uint64_t* token) {
  return Guarded([&] { Required(token) = 0; });
}

int32_t LeaveAsyncCallback(void) { return QZ_OK; }

namespace {

// The host's optional functions are called only on a thread in the host environment, and only if offered.
template <HostFunction F, class... Arguments>
void CallIfOffered(Arguments... arguments) {
  if (!InHostEnvironment()) return;
  // The status is dropped on purpose of the signature: the function returns void, and its callers
  // report QZ_OK whether the host function ran, failed or was not offered.
  StatusOf([&] {
    if (HostOffers<F>()) HostCall<F>(arguments...);
  });
}

}  // namespace

int32_t EnterModalDialog(void) {
  CallIfOffered<kWNativeDialogSetup>();
  return QZ_OK;
}

int32_t LeaveModalDialog(void) {
  CallIfOffered<kWNativeDialogRestore>();
  return QZ_OK;
}

int32_t SetCleanupProc(QzCleanupProc procedure, uint64_t argument) {
  CallIfOffered<kRTSetCleanupProc>(procedure, argument, int32_t{kAddCleanupProc});
  return QZ_OK;
}

int32_t RemoveCleanupProc(QzCleanupProc procedure, uint64_t argument) {
  CallIfOffered<kRTSetCleanupProc>(procedure, argument, int32_t{kRemoveCleanupProc});
  return QZ_OK;
}
