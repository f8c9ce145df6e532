/*
 * Maps C library error numbers to statuses; a number without a case of its own, 0 included,
 * becomes QZ_ERROR_FILE_IO.
 */
#include "core/errors/file_errors.h"

#include <cerrno>

#include "qzocore/errors.h"

KPLIBError_enum qz::FileErrorStatus(int errorNumber) {
  switch (errorNumber) {
    case ENOENT:
      return QZ_ERROR_FILE_NOT_FOUND;
    case ENOMEM:
      return QZ_ERROR_OUT_OF_MEMORY;
    case EACCES:
      return QZ_ERROR_FILE_ACCESS_DENIED;
    case EINVAL:
      return QZ_ERROR_INVALID_PARAMETER;
    case EMFILE:
      return QZ_ERROR_TOO_MANY_FILES_OPEN;
    case ENOSPC:
      return QZ_ERROR_DISK_FULL;
    default:
      return QZ_ERROR_FILE_IO;
  }
}

// Call it before another C library call can change errno.
KPLIBError_enum FileErrnoToKPLIBError() { return qz::FileErrorStatus(errno); }
