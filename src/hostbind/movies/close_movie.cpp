// Closing a first-generation session, from C or from the host, which may have registered it for clean-up.
#include "avi/first_generation/sessions.h"
#include "core/guard.h"
#include "qzocore/host.h"
#include "qzocore/movies.h"

namespace qz {

// The clean-up procedure that the host calls for a session still open when its program ends.
int32_t CloseMovieCallback(void* session) {
  return imgDShowClose(static_cast<int32_t>(reinterpret_cast<intptr_t>(session)), 0);
}

}  // namespace qz

using namespace qz;

int32_t imgDShowClose(int32_t session, int32_t) {
  return Guarded([&] {
    RemoveCleanupProc(&CloseMovieCallback, static_cast<uint64_t>(session));
    if (session < 1 || session > avi::kLargestSessionId) throw QZ_ERROR_INVALID_AVI_SESSION;
    if (session >= avi::kWriteSessionBit) {
      avi::CloseWriteSession(session);
    } else {
      avi::CloseReadSession(session);
    }
  });
}
