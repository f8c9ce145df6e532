/// The object model: class ids, results, and creating objects of registered classes.
///
/// Classes are not found in any system registry: modules register class factories with the library's
/// registrar at load, and revoke them at unload (<qzocore/com.hpp>).
#pragma once

#include "qzocore/base.h"
#include "qzocore/status.h"

QZ_BEGIN_C

/// A class or interface id. Data4 is kept byte by byte.
typedef struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;

/// The result of an object's operation: 0 or positive for success, negative for failure. Where such a
/// result reaches a function that returns a status, it is passed on unchanged.
typedef int32_t HRESULT;

/// 0xFFFF is true, 0 is false.
typedef uint16_t VARIANT_BOOL;

static_assert(sizeof(GUID) == 16, "shared layout");

#define VARIANT_TRUE ((VARIANT_BOOL)0xFFFF)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

#define S_OK ((HRESULT)0)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_FAIL ((HRESULT)0x80004005)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111)

#ifdef __cplusplus
struct IUnknown;
#else
typedef struct IUnknown IUnknown;
#endif

/// Makes an object of the registered class `classId` and stores its interface `interfaceId` in `*object`,
/// with one reference for the caller. `outer` must be null: objects are not aggregated. A class that nobody
/// registered is CLASS_E_CLASSNOTAVAILABLE, with `*object` null; other failures are those of the class.
/// `CLSID_ClassFactoryRegistrar` with `IID_IClassFactoryRegistrar` gives the registrar itself.
QZ_API HRESULT QZOculonCreateInstance(const GUID* classId, IUnknown* outer, const GUID* interfaceId,
                                      void** object);

/// Kept for modules that ask for it before they create objects. There is no system object model to set up
/// here, so it always returns QZ_OK.
QZ_API int32_t CoInitializeIfNecessary(void);

QZ_END_C
