/*
 * Keeps one process-wide atomic pointer to the hook table in use; it starts at, and on null
 * returns to, a table whose memory hooks throw and whose other hooks do nothing.
 */
#include "core/host_hooks.h"

#include <atomic>

#include "qzocore/status.h"

namespace qz {
namespace {

template <class Result, class... Arguments>
Result Refuse(Arguments...) {
  throw QZ_ERROR_NOT_INITIALIZED;
}

template <class... Arguments>
void Ignore(Arguments...) {}

constexpr HostHooks kWithoutHost = {Refuse, Refuse, Refuse, Refuse, Ignore, Ignore, Ignore};

constinit std::atomic<const HostHooks*> installed{&kWithoutHost};

}  // namespace

void InstallHostHooks(const HostHooks* hooks) { installed = hooks ? hooks : &kWithoutHost; }

const HostHooks& Host() { return *installed; }

}  // namespace qz
