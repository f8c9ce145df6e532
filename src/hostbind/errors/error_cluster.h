// Reporting into the host's error cluster.
#pragma once

#include <cstdint>

#include "qzocore/host.h"

namespace qz {

// The host side of `PX_ProcessError_v2`, whatever the thread's core.
int32_t ReportToCluster(int32_t code, QzErrorCluster* cluster, uint32_t functionId) noexcept;

// Writes the source text of `name` (null or empty: an empty text) into the host string, silently.
void SetSourceText(QzHostHandle* string, const char* name) noexcept;

}  // namespace qz
