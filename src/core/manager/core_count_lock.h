// The lock of the process-wide core count: shared while parallel work runs, exclusive to change the count.
#pragma once

#include "qzocore/settings.h"

namespace qz {

// Filled by `LockNumCoresForWrite`; `taken` stays false until it holds the lock.
struct NumCoresWriteHolder {
  bool taken = false;
  NumCoresLock* lock = nullptr;
};

// Waits until no shared hold and no other writer remains, then holds the lock exclusively.
void LockNumCoresForWrite(NumCoresWriteHolder& holder);
// The same without waiting: false, and `holder` untouched, while anyone holds the lock or waits to write.
bool TryLockNumCoresForWrite(NumCoresWriteHolder& holder);
void UnlockNumCoresForWrite(NumCoresLock* lock);

}  // namespace qz
