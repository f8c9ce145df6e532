/// Registered objects and their locks.
///
/// Every image and movie session is registered with a lock that is shared or exclusive, recursive, and can
/// be upgraded. An upgrade gives up the shared hold while it waits. A release ends the thread's newest hold.
#pragma once

#include "qzocore/base.h"
#include "qzocore/status.h"

QZ_BEGIN_C

/// The type of a registered object, compared by address. It returns the status to report for a pointer that
/// is no object of that type.
typedef KPLIBError_enum (*ThreadSafeObjectTag)(void);

/// The interfaces of <qzocore/thread_safe_object.hpp>.
typedef struct IThreadSafeObject IThreadSafeObject;
typedef struct IThreadSafeObjectCallback IThreadSafeObjectCallback;

/// One element of a set of objects that are locked together.
typedef struct LockObjectsArray {
  void* object;             ///< An element without an object is skipped.
  uint32_t exclusive;       ///< 0 asks for a shared hold.
  ThreadSafeObjectTag tag;  ///< The expected type. Null accepts any; `LockObjects` fills it in.
  uint64_t reserved;        ///< 0.
} LockObjectsArray;

static_assert(sizeof(LockObjectsArray) == 32 && offsetof(LockObjectsArray, tag) == 16, "shared layout");

/// Allocates `count` elements and does not initialise them. On failure `*array` is left alone.
QZ_API int32_t AllocateLockObjectsArray(LockObjectsArray** array, uint64_t count);

/// Releases what `AllocateLockObjectsArray` gave.
QZ_API int32_t DisposeLockObjectsArray(LockObjectsArray* array);

/// Takes every element's hold, or none. It never waits while it holds part of the set, so sets taken in any
/// order cannot deadlock. An object that is not registered gives its tag's status, or QZ_ERROR_NOT_AN_OBJECT.
QZ_API int32_t LockObjects(LockObjectsArray* array, uint64_t count);

/// Gives up one hold for each element. Elements that the calling thread does not hold are skipped.
QZ_API int32_t UnlockObjects(LockObjectsArray* array, uint64_t count);

/// `LockObjects` and `UnlockObjects` for images; anything else is QZ_ERROR_NOT_AN_IMAGE.
QZ_API int32_t LockImages(LockObjectsArray* array, int32_t count);
QZ_API int32_t UnlockImages(LockObjectsArray* array, int32_t count);

/// `LockImages` and `UnlockImages` for `count` images, each with its flag in `exclusive`.
QZ_API int32_t LockImage(Image** images, const uint32_t* exclusive, int32_t count);
QZ_API int32_t UnlockImage(Image** images, const uint32_t* exclusive, int32_t count);

/// Registers `object`, unlocked. `callback` hears of its holds and destroys it. Registering an object twice
/// makes two entries.
QZ_API int32_t AddThreadSafeObject(void* object, IThreadSafeObject* callback, ThreadSafeObjectTag tag);

/// Waits until no other thread holds `object`, then destroys it; the caller's own holds end with it. A thread
/// that waits to lock it fails at once, and one that waits to make its shared hold exclusive fails, once no
/// other thread holds it exclusively, and keeps its shared hold, for which the destruction waits. A pointer
/// that is not registered is ignored.
QZ_API int32_t DestroyThreadSafeObject(void* object);

/// Destroys every object of the type `tag`, or every object if it is null.
QZ_API int32_t DestroyAllThreadSafeObjects(ThreadSafeObjectTag tag);

/// Shows `callback` each object of the type `tag` (each object, if it is null), and returns the first that
/// it accepts, or null. An object is not destroyed while the callback looks at it.
QZ_API void* CallbackThreadSafeObject(ThreadSafeObjectTag tag, IThreadSafeObjectCallback* callback);

/// 1 if `object` is registered with exactly this tag, else 0.
QZ_API int32_t IsThreadSafeObject(void* object, ThreadSafeObjectTag tag);

/// The tag of public images.
QZ_API ThreadSafeObjectTag GetImageThreadSafeObjectId(void);

QZ_END_C
