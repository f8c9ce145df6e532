// The only code that runs when the system loads or unloads the library. Every other process-wide object is
// constant-initialised, or made by the attach and emptied by the detach: static destructors would run after
// the detach on dlclose, but before it at exit.
#include "library/attach.h"

namespace {

[[gnu::constructor]] void OnLoad() { qz::DllMain(nullptr, qz::kProcessAttach, nullptr); }

[[gnu::destructor]] void OnUnload() { qz::DllMain(nullptr, qz::kProcessDetach, nullptr); }

}  // namespace
