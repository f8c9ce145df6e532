// The host's functions, reached by name in the host's run-time module.
//
//   HostCall<kDSNewHandle>(size)
//
// Until the first `PX_SetThreadCore` of the process, a host function that cannot be found throws
// QZ_ERROR_NOT_INITIALIZED, so a program without a host gets a status. After it, the process ends with a
// message: no host caller could go on.
#pragma once

#include <cstdint>
#include <type_traits>

#include "hostbind/link/host_api.h"
#include "hostbind/link/host_module.h"
#include "qzocore/wirefold.hpp"

namespace qz {

enum HostFunction : uint32_t {
  kTrackSBarEvent,
  kDrawSBar,
  kStrLen,
  kMoveBlock,
  kFTextToPath,
  kFEmptyPath,
  kFAddPath,
  kCToPStr,
  kAZSetHandleSize,
  kAZNewHandle,
  kAZGetHandleSize,
  kAZDisposeHandle,
  kDSDisposeHandle,
  kUDCookieToSesn,
  kUDCookieToName,
  kUDRemoveSesn,
  kUDUnregisterSesn,
  kUDRegisterSesnFlatten2,
  kUDRegisterSesnFlatten,
  kUDRegisterSesn,
  kTSCookieToSesn,
  kRTSetCleanupProc,
  kWNativeDialogRestore,
  kWNativeDialogSetup,
  kDSCheckHandle,
  kDSNewHandle,
  kDSSetHandleSize,
  kDSGetHandleSize,
  kDSNewPtr,
  kNumericArrayResize,
  kDSDisposePtr,
  kHBKTReleaseRef,
  kHBKTCreateReference,
  kHostFunctionCount
};

// The modes of `RTSetCleanupProc`.
enum HostCleanupMode : int32_t { kRemoveCleanupProc = 0, kAddCleanupProc = 2 };

template <HostFunction F>
struct HostSignature;

#define QZ_HOST_FUNCTION(index, name, type)    \
  template <>                                  \
  struct HostSignature<index> {                \
    using Type = type;                         \
    static constexpr const char* kName = name; \
  };

QZ_HOST_FUNCTION(kTrackSBarEvent, "TrackSBarEvent",
                 std::remove_pointer_t<decltype(Wirefold::TrackSBarEvent_EX)>)
QZ_HOST_FUNCTION(kDrawSBar, "DrawSBar", std::remove_pointer_t<decltype(Wirefold::DrawSBar_EX)>)
QZ_HOST_FUNCTION(kStrLen, "StrLen", std::remove_pointer_t<decltype(Wirefold::StrLen_EX)>)
QZ_HOST_FUNCTION(kMoveBlock, "MoveBlock", std::remove_pointer_t<decltype(Wirefold::MoveBlock_EX)>)
QZ_HOST_FUNCTION(kFTextToPath, "FTextToPath", std::remove_pointer_t<decltype(Wirefold::FTextToPath_EX)>)
QZ_HOST_FUNCTION(kFEmptyPath, "FEmptyPath", std::remove_pointer_t<decltype(Wirefold::FEmptyPath_EX)>)
QZ_HOST_FUNCTION(kFAddPath, "FAddPath", std::remove_pointer_t<decltype(Wirefold::FAddPath_EX)>)
QZ_HOST_FUNCTION(kCToPStr, "CToPStr", std::remove_pointer_t<decltype(Wirefold::CToPStr_EX)>)
QZ_HOST_FUNCTION(kAZSetHandleSize, "AZSetHandleSize",
                 std::remove_pointer_t<decltype(Wirefold::AZSetHandleSize_EX)>)
QZ_HOST_FUNCTION(kAZNewHandle, "AZNewHandle", std::remove_pointer_t<decltype(Wirefold::AZNewHandle_EX)>)
QZ_HOST_FUNCTION(kAZGetHandleSize, "AZGetHandleSize",
                 std::remove_pointer_t<decltype(Wirefold::AZGetHandleSize_EX)>)
QZ_HOST_FUNCTION(kAZDisposeHandle, "AZDisposeHandle",
                 std::remove_pointer_t<decltype(Wirefold::AZDisposeHandle_EX)>)
QZ_HOST_FUNCTION(kDSDisposeHandle, "DSDisposeHandle", decltype(DSDisposeHandle))
QZ_HOST_FUNCTION(kUDCookieToSesn, "UDCookieToSesn", decltype(UDCookieToSesn))
QZ_HOST_FUNCTION(kUDCookieToName, "UDCookieToName", decltype(UDCookieToName))
QZ_HOST_FUNCTION(kUDRemoveSesn, "UDRemoveSesn", decltype(UDRemoveSesn))
QZ_HOST_FUNCTION(kUDUnregisterSesn, "UDUnregisterSesn", decltype(UDUnregisterSesn))
QZ_HOST_FUNCTION(kUDRegisterSesnFlatten2, "UDRegisterSesnFlatten2", decltype(UDRegisterSesnFlatten2))
QZ_HOST_FUNCTION(kUDRegisterSesnFlatten, "UDRegisterSesnFlatten", decltype(UDRegisterSesnFlatten))
QZ_HOST_FUNCTION(kUDRegisterSesn, "UDRegisterSesn", decltype(UDRegisterSesn))
QZ_HOST_FUNCTION(kTSCookieToSesn, "TSCookieToSesn", decltype(TSCookieToSesn))
QZ_HOST_FUNCTION(kRTSetCleanupProc, "RTSetCleanupProc", decltype(RTSetCleanupProc))
QZ_HOST_FUNCTION(kWNativeDialogRestore, "WNativeDialogRestore", decltype(WNativeDialogRestore))
QZ_HOST_FUNCTION(kWNativeDialogSetup, "WNativeDialogSetup", decltype(WNativeDialogSetup))
QZ_HOST_FUNCTION(kDSCheckHandle, "DSCheckHandle", decltype(DSCheckHandle))
QZ_HOST_FUNCTION(kDSNewHandle, "DSNewHandle", decltype(DSNewHandle))
QZ_HOST_FUNCTION(kDSSetHandleSize, "DSSetHandleSize", decltype(DSSetHandleSize))
QZ_HOST_FUNCTION(kDSGetHandleSize, "DSGetHandleSize", decltype(DSGetHandleSize))
QZ_HOST_FUNCTION(kDSNewPtr, "DSNewPtr", decltype(DSNewPtr))
QZ_HOST_FUNCTION(kNumericArrayResize, "NumericArrayResize", decltype(NumericArrayResize))
QZ_HOST_FUNCTION(kDSDisposePtr, "DSDisposePtr", decltype(DSDisposePtr))
QZ_HOST_FUNCTION(kHBKTReleaseRef, "HBKT_ReleaseRef", decltype(HBKT_ReleaseRef))
QZ_HOST_FUNCTION(kHBKTCreateReference, "HBKT_CreateReference", decltype(HBKT_CreateReference))

#undef QZ_HOST_FUNCTION

// True once the first `PX_SetThreadCore` of the process has prepared the host.
bool HostPrepared();
void MarkHostPrepared();

// Ends the process with the message of a host that cannot be reached, or of a function that it lacks.
[[noreturn]] void HostUnreachable(void* module, const char* function) noexcept;

// The address of `F`: throws before the host is prepared, ends the process after.
void* RequireHostFunction(HostFunction index, const char* name);

template <HostFunction F>
auto* HostFunctionAddress() {
  using Signature = HostSignature<F>;
  return reinterpret_cast<typename Signature::Type*>(RequireHostFunction(F, Signature::kName));
}

template <HostFunction F, class... Arguments>
decltype(auto) HostCall(Arguments... arguments) {
  return HostFunctionAddress<F>()(arguments...);
}

// Whether the host module defines `F`. Without a host module nothing is offered.
template <HostFunction F>
bool HostOffers() {
  return FindHostFunction(F, HostSignature<F>::kName).address != nullptr;
}

// Sets the thread's core to 1 and the exported pointers to entries that find their function at each call.
void FillHostFunctionTable();

}  // namespace qz
