// What the image does with its chain of extra information.
#pragma once

#include "qzocore/image.h"

namespace qz {

void DeleteExtraInfo(Image& image) noexcept;

// Removes the entries that are marked for disposal at the next write, when that write ends.
void DisposeMarkedExtraInfo(Image& image);

// Replaces the chain of `destination` by a copy of the chain of `source`.
void CopyExtraInfo(const Image& source, Image& destination);

// Exchanges the chains, and attaches each entry to its new image.
void SwapExtraInfo(Image& a, Image& b);

// Takes the mark for disposal off every entry.
void SuspendExtraInfoDisposal(Image& image);

// Marks calibration and overlays for disposal: they do not fit pixels of another size.
void MarkGeometryInfoForDisposal(Image& image);

}  // namespace qz
