/// The host's functions, for sibling modules that call them through this library.
///
/// The first thirteen are set at the first `PX_SetThreadCore` of the process, to entries that find the
/// host's function at every call and run it. The others are kept for sibling modules, which set and use
/// them; the library never does.
#pragma once

#include "qzocore/base.h"

namespace Wirefold {

using PathRef = void*;
using Handle = uint8_t**;
using Proc = void (*)();

extern QZ_API int32_t (*TrackSBarEvent_EX)(void*, QzPoint, int32_t, int32_t, int32_t, int32_t, void*, void*,
                                           int32_t, int32_t);
extern QZ_API void (*DrawSBar_EX)(void*, int32_t, int32_t, int32_t, void*, void*, int32_t, int32_t);
extern QZ_API int32_t (*StrLen_EX)(const uint8_t*);
extern QZ_API void (*MoveBlock_EX)(const void* source, void* destination, int32_t size);
extern QZ_API int32_t (*FTextToPath_EX)(void*, int32_t, void*);
extern QZ_API PathRef* (*FEmptyPath_EX)(PathRef*);
extern QZ_API int32_t (*FAddPath_EX)(PathRef*, PathRef*, PathRef*);
extern QZ_API int32_t (*CToPStr_EX)(uint8_t*, uint8_t*);
extern QZ_API int32_t (*AZSetHandleSize_EX)(Handle, int32_t size);
extern QZ_API Handle (*AZNewHandle_EX)(int32_t size);
extern QZ_API int32_t (*AZGetHandleSize_EX)(const Handle);
extern QZ_API int32_t (*AZDisposeHandle_EX)(Handle);
extern QZ_API int32_t (*DSDisposeHandle_EX)(Handle);

extern QZ_API Proc InvalPICtl_EX, GetPIClusterPartBounds_EX, SetPIClusterPartPopUp_EX, FGetSpecialDir_EX,
    RemovePIMenuItem_EX, ShowHidePIPart_EX, CreatePIMenu_EX, DisablePIMenuItem_EX, IsPIClusterPartShown_EX,
    SetPIMouseCursor_EX, CallInstrumentForPIPre_EX, FinishPIGlobalColorMenu_EX, ShowHidePIClusterPart_EX,
    GetPIDataPtr_EX, CallInstrument_EX, ShrinkWrapPICluster_EX, IsPIOwnedBy_EX, MoveToPIClusterPart_EX,
    EnablePIMenuItem_EX, InsertPIGlobalColorMenu_EX, IsPIClientPanel_EX, CheckPIMenuItem_EX, GetPIBounds_EX,
    GetPIGraphicsPort_EX, SetPIClusterPartSize_EX, InsertPIMenuItem_EX, FDestroyPath_EX, AutoSetPITool_EX,
    ShouldAutoSetPITool_EX, InsertPIMenu_EX, CallInstrumentForPIPost_EX, DestroyPIMenu_EX;

}  // namespace Wirefold
