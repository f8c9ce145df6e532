#pragma once

#include "qzocore/status.h"

namespace qz {

// The status of the file operation that just failed, from `errno`. Never QZ_OK.
KPLIBError_enum FileErrnoToKPLIBError() noexcept;

}  // namespace qz
