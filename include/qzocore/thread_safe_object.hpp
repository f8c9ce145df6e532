/// What a module implements to register objects of its own (see <qzocore/locks.h>).
#pragma once

#include "qzocore/locks.h"

/// The registry's way to a registered object. The hooks run while the object is held.
struct IThreadSafeObject {
  virtual void OnReadLock() = 0;
  virtual void OnWriteLock() = 0;
  virtual void OnReadUnlock() = 0;
  virtual void OnWriteUnlock() = 0;
  /// Destroys the object, once nobody holds it and nobody can find it.
  virtual void Destroy() = 0;
  virtual ~IThreadSafeObject() = default;
};

/// The predicate of `CallbackThreadSafeObject`.
struct IThreadSafeObjectCallback {
  /// True ends the scan at `object`.
  virtual bool operator()(void* object) = 0;

 protected:
  ~IThreadSafeObjectCallback() = default;
};
