// AVI sessions as the host sees them: refnums of the type "QUORAVI", which the host cleans up through
// `PX_AviClose` when the program that made them ends.
#pragma once

#include <cstdint>

#include "avi/refnum/avi_refnum.h"

namespace qz {

// A new registered session, registered with the host too, which fills `*refnum`. Throws.
avi::AviRefnum& NewAviRefnum(uint64_t& refnum);

// Registers `session` with the host; the host fills `*refnum`.
void CreateAviHostRefnum(uint64_t& refnum, avi::AviRefnum& session);

// Ends the host's registration of `session`.
void RemoveAviHostRefnum(avi::AviRefnum& session);

// The session behind the host's refnum at `refnum`; QZ_ERROR_INVALID_AVI_SESSION when there is none.
avi::AviRefnum& AviSessionOf(const uint64_t* refnum);

}  // namespace qz
