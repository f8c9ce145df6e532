#include "core/extrainfo/chain.h"

// Nothing can attach extra information yet, so every chain is empty.
namespace qz {

void DeleteExtraInfo(Image&) noexcept {}
void DisposeMarkedExtraInfo(Image&) {}
void CopyExtraInfo(const Image&, Image&) {}
void SwapExtraInfo(Image&, Image&) {}
void SuspendExtraInfoDisposal(Image&) {}
void MarkGeometryInfoForDisposal(Image&) {}

}  // namespace qz
