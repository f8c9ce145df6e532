// The functions of the host's run-time module that the library calls, as it calls them. The library links
// against none of them: it finds them by name while it runs. A host (or a stand-in for one) defines them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "qzocore/host.h"

QZ_BEGIN_C

// Memory manager. Sizes and counts are the host's; a handle stays the same when its block moves.
QzHostHandle DSNewHandle(size_t size);
int32_t DSSetHandleSize(QzHostHandle handle, size_t size);
size_t DSGetHandleSize(QzHostHandle handle);
int32_t DSDisposeHandle(QzHostHandle handle);
/// 0 for a live handle.
int32_t DSCheckHandle(QzHostHandle handle);
void* DSNewPtr(size_t size);
int32_t DSDisposePtr(void* pointer);
/// Sizes `*handle` (null: creates it) for `count` elements of the host's type `typeCode` behind the counts of
/// `dimensions` dimensions. The counts themselves are the caller's to write. 0 on success.
int32_t NumericArrayResize(int32_t typeCode, int32_t dimensions, QzHostHandle* handle, size_t count);

// Sessions. Names and type names are handles of counted strings, which may be the library's own.
int32_t UDCookieToSesn(const uint64_t* cookie, void** session);
int32_t TSCookieToSesn(const uint64_t* cookie, void** session, const void* typeDescriptor);
/// Hands out a new handle with the session's name, or leaves `*name` alone.
int32_t UDCookieToName(QzHostHandle* name, const uint64_t* cookie);
int32_t UDRemoveSesn(void* session, QzHostHandle typeName, QzHostHandle typeName2, int32_t flag);
int32_t UDUnregisterSesn(const uint64_t* cookie);
int32_t UDRegisterSesnFlatten2(QzHostHandle name, void* session, QzHostHandle typeName,
                               QzHostHandle typeName2, int32_t typeKind, uint64_t* cookie, int32_t flags,
                               QzHostHandle libraryPattern, int32_t callbackCount, QzHostHandle open,
                               QzHostHandle close, QzHostHandle flatten, QzHostHandle unflatten);
int32_t UDRegisterSesnFlatten(QzHostHandle name, void* session, QzHostHandle typeName, QzHostHandle typeName2,
                              int32_t typeKind, uint64_t* cookie, int32_t flags, QzHostHandle libraryPattern,
                              int32_t callbackCount, QzHostHandle open, QzHostHandle close,
                              QzHostHandle flatten, QzHostHandle unflatten);
int32_t UDRegisterSesn(QzHostHandle name, void* session, QzHostHandle typeName, QzHostHandle typeName2,
                       uint64_t* cookie, int32_t flags, QzHostHandle libraryPattern, int32_t callbackCount,
                       QzHostHandle open, QzHostHandle close);

/// Mode 2 registers a procedure that runs when the host's program ends; mode 0 removes it.
int32_t RTSetCleanupProc(QzCleanupProc procedure, uint64_t argument, int32_t mode);

int32_t WNativeDialogSetup(void);
int32_t WNativeDialogRestore(void);

/// A reference of the host to outside data: a zeroed record for the caller to fill, and its id in
/// `*reference`. 0 on success. Releasing it calls the callback at offset 0x68 of the record, if set, with the
/// record's address.
int32_t HBKT_CreateReference(uint32_t* reference, void** record);
int32_t HBKT_ReleaseRef(uint32_t reference);

QZ_END_C
