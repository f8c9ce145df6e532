// The host's strings: a handle to a block that holds a 32-bit length and then the bytes, unterminated.
#pragma once

#include <string_view>

#include "qzocore/host.h"

namespace qz {

// The bytes of a host string; empty for a null handle.
std::string_view HostStringText(QzHostHandle string);

// Makes `*string` (created when null) hold `text`. Throws QZ_ERROR_OUT_OF_MEMORY when the host refuses.
void SetHostString(QzHostHandle* string, std::string_view text);

// As `SetHostString`, but a failure leaves the string as it was and goes unreported.
void TrySetHostString(QzHostHandle* string, std::string_view text) noexcept;

}  // namespace qz
