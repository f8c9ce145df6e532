#pragma once

#include "qzocore/status.h"

namespace qz {

// The status of a file operation that failed with the C library's error number `errorNumber`. Never QZ_OK.
KPLIBError_enum FileErrorStatus(int errorNumber);

}  // namespace qz
