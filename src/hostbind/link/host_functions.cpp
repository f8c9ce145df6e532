#include "hostbind/link/host_functions.h"

#include <atomic>
#include <cstdio>

#include "core/thread_core.h"
#include "platform/message_box.h"
#include "qzocore/status.h"

namespace Wirefold {

int32_t (*TrackSBarEvent_EX)(void*, QzPoint, int32_t, int32_t, int32_t, int32_t, void*, void*, int32_t,
                             int32_t) = nullptr;
void (*DrawSBar_EX)(void*, int32_t, int32_t, int32_t, void*, void*, int32_t, int32_t) = nullptr;
int32_t (*StrLen_EX)(const uint8_t*) = nullptr;
void (*MoveBlock_EX)(const void*, void*, int32_t) = nullptr;
int32_t (*FTextToPath_EX)(void*, int32_t, void*) = nullptr;
PathRef* (*FEmptyPath_EX)(PathRef*) = nullptr;
int32_t (*FAddPath_EX)(PathRef*, PathRef*, PathRef*) = nullptr;
int32_t (*CToPStr_EX)(uint8_t*, uint8_t*) = nullptr;
int32_t (*AZSetHandleSize_EX)(Handle, int32_t) = nullptr;
Handle (*AZNewHandle_EX)(int32_t) = nullptr;
int32_t (*AZGetHandleSize_EX)(const Handle) = nullptr;
int32_t (*AZDisposeHandle_EX)(Handle) = nullptr;
int32_t (*DSDisposeHandle_EX)(Handle) = nullptr;

Proc InvalPICtl_EX = nullptr, GetPIClusterPartBounds_EX = nullptr, SetPIClusterPartPopUp_EX = nullptr,
     FGetSpecialDir_EX = nullptr, RemovePIMenuItem_EX = nullptr, ShowHidePIPart_EX = nullptr,
     CreatePIMenu_EX = nullptr, DisablePIMenuItem_EX = nullptr, IsPIClusterPartShown_EX = nullptr,
     SetPIMouseCursor_EX = nullptr, CallInstrumentForPIPre_EX = nullptr, FinishPIGlobalColorMenu_EX = nullptr,
     ShowHidePIClusterPart_EX = nullptr, GetPIDataPtr_EX = nullptr, CallInstrument_EX = nullptr,
     ShrinkWrapPICluster_EX = nullptr, IsPIOwnedBy_EX = nullptr, MoveToPIClusterPart_EX = nullptr,
     EnablePIMenuItem_EX = nullptr, InsertPIGlobalColorMenu_EX = nullptr, IsPIClientPanel_EX = nullptr,
     CheckPIMenuItem_EX = nullptr, GetPIBounds_EX = nullptr, GetPIGraphicsPort_EX = nullptr,
     SetPIClusterPartSize_EX = nullptr, InsertPIMenuItem_EX = nullptr, FDestroyPath_EX = nullptr,
     AutoSetPITool_EX = nullptr, ShouldAutoSetPITool_EX = nullptr, InsertPIMenu_EX = nullptr,
     CallInstrumentForPIPost_EX = nullptr, DestroyPIMenu_EX = nullptr;

}  // namespace Wirefold

namespace qz {
namespace {

constinit std::atomic<bool> hostPrepared{false};

// The entry that sibling modules call: a host that cannot be reached ends the process whenever it is called.
template <HostFunction F, class Type = typename HostSignature<F>::Type>
struct Entry;

template <HostFunction F, class Result, class... Arguments>
struct Entry<F, Result(Arguments...)> {
  static Result Run(Arguments... arguments) {
    const auto [module, address] = FindHostFunction(F, HostSignature<F>::kName);
    if (!address) HostUnreachable(module, HostSignature<F>::kName);
    return reinterpret_cast<Result (*)(Arguments...)>(address)(arguments...);
  }
};

}  // namespace

bool HostPrepared() { return hostPrepared.load(std::memory_order_acquire); }

void MarkHostPrepared() { hostPrepared.store(true, std::memory_order_release); }

void HostUnreachable(void* module, const char* function) noexcept {
  char text[256];
  if (!module) {
    std::snprintf(text, sizeof text, "wirefoldv.lib was not called from a Wirefold process.");
  } else {
    std::snprintf(text, sizeof text, "wirefoldv.lib could not locate \"%s\".", function);
  }
  EndProcessWithMessage("Fatal Error", text);
}

void* RequireHostFunction(HostFunction index, const char* name) {
  const auto [module, address] = FindHostFunction(index, name);
  if (address) return address;
  if (!HostPrepared()) throw QZ_ERROR_NOT_INITIALIZED;
  HostUnreachable(module, name);
}

void FillHostFunctionTable() {
  SetThreadCore(kHostThreadCore);
  Wirefold::TrackSBarEvent_EX = Entry<kTrackSBarEvent>::Run;
  Wirefold::DrawSBar_EX = Entry<kDrawSBar>::Run;
  Wirefold::StrLen_EX = Entry<kStrLen>::Run;
  Wirefold::MoveBlock_EX = Entry<kMoveBlock>::Run;
  Wirefold::FTextToPath_EX = Entry<kFTextToPath>::Run;
  Wirefold::FEmptyPath_EX = Entry<kFEmptyPath>::Run;
  Wirefold::FAddPath_EX = Entry<kFAddPath>::Run;
  Wirefold::CToPStr_EX = Entry<kCToPStr>::Run;
  Wirefold::AZSetHandleSize_EX = Entry<kAZSetHandleSize>::Run;
  Wirefold::AZNewHandle_EX = Entry<kAZNewHandle>::Run;
  Wirefold::AZGetHandleSize_EX = Entry<kAZGetHandleSize>::Run;
  Wirefold::AZDisposeHandle_EX = Entry<kAZDisposeHandle>::Run;
  Wirefold::DSDisposeHandle_EX = Entry<kDSDisposeHandle>::Run;
}

}  // namespace qz
