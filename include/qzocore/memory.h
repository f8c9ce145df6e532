/// Memory blocks, and objects that need more than freeing.
///
/// Every block carries a 16-byte header in front of the caller's bytes that records its size and its
/// source, so one function releases them all.
#pragma once

#include "qzocore/base.h"

QZ_BEGIN_C

/// Where a block comes from. Any other value means the C heap.
typedef enum AllocationSource QZ_BASE_UINT32 {
  QZ_SOURCE_HOOKS = 1,     ///< The library's default allocator.
  QZ_SOURCE_POOL = 2,      ///< A block of the caller's; never allocated or released here.
  QZ_SOURCE_HEAP = 3,      ///< `malloc`.
  QZ_SOURCE_SCALABLE = 5,  ///< oneTBB's scalable allocator.
  QZ_SOURCE_PHYSICAL = 6,  ///< Resident pages from the module libqzquormem.so.
} AllocationSource;

/// Allocates `size` bytes, which may be 0, from the default source. On failure `*block` is null.
QZ_API int32_t AllocateMemory(void** block, uint64_t size);

/// Allocates `size` bytes from `source`. For QZ_SOURCE_POOL, `*block` brings in the caller's block of
/// `size` + 16 bytes. For QZ_SOURCE_PHYSICAL, a `physicalFlag` of 1 asks for a 32-bit address, a missing
/// module is QZ_ERROR_DLL_NOT_FOUND and its refusal QZ_ERROR_MEMORY.
QZ_API int32_t AllocateMemoryFromWhere(void** block, uint64_t size, uint32_t source, uint32_t physicalFlag);

/// Resizes `*block`, which may be null, and keeps its contents; a block of another source moves to the
/// default source. A size of 0 releases it and stores null. On failure nothing changes.
QZ_API int32_t ReallocateMemory(void** block, uint64_t size);

/// Releases a block of any source. Null is ignored. Always QZ_OK.
QZ_API int32_t DisposeMemory(void* block);

/// 1 if `block` is not null and has the source QZ_SOURCE_POOL, else 0.
QZ_API int32_t WasAllocatedFromMemoryPool(const void* block);

/// Always 0: the library keeps no pool of its own.
QZ_API int32_t IsMemoryPoolLocked(void);

/// Releases `object` and returns a status.
typedef int32_t (*DisposeProc)(void* object, void* argument);

/// Makes `DisposeObject` call `procedure` for `object`, once.
QZ_API int32_t RegisterDisposeProc(void* object, void* argument, DisposeProc procedure);

/// The procedure that `DisposeObject` would call for `object`, or null.
QZ_API DisposeProc FindDisposeProc(const void* object);

/// Calls the procedure registered for `object` and returns its result. An object without one is released
/// as by `DisposeMemory`. Null is ignored.
QZ_API int32_t DisposeObject(void* object);

QZ_END_C
