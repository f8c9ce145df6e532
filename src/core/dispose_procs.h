#pragma once

namespace qz {

// Forgets every registered dispose procedure, when the library unloads.
void ReleaseDisposeProcs();

}  // namespace qz
