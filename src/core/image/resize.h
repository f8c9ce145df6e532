// Giving an image its buffer.
#pragma once

#include "core/image/layout.h"

namespace qz {

enum class Growth { kPlain, kGreedy };

inline Growth GrowthOf(bool greedy) { return greedy ? Growth::kGreedy : Growth::kPlain; }

// As `ResizeImage`; the second form also changes the pixel type. Neither touches extra information.
void Resize(Image& image, int32_t width, int32_t height);
void Resize(Image& image, int32_t width, int32_t height, ImageType type);

// As `SetImageSize` and `ResizeAndCastImage`: calibration and overlays are marked, even if the resize fails.
void ResizeAndMark(Image& image, int32_t width, int32_t height, ImageType type);

// As `ResizeBorder`.
void ChangeBorder(Image& image, int32_t border);

// Gives the image the attributes of a new one, and deletes its extra information.
void ResetAttributes(Image& image, Growth growth);

// As `ReconstructImage`. A `physicalFlag` other than 0 puts the buffer into physical memory.
void Reshape(Image& image, const ImageShape& shape, Growth growth = Growth::kPlain,
             uint32_t physicalFlag = 0);

// `ReconstructImage` with a physical-memory flag, for the host's reconstruct functions; returns the status.
int32_t ReconstructImageEx(Image* image, ImageType type, int32_t width, int32_t height, int32_t border,
                           int32_t greedy, uint32_t physicalFlag) noexcept;

// Frees a buffer that is the library's and that nobody else relies on, and leaves the image without pixels.
void ReleaseBuffer(Image& image) noexcept;

}  // namespace qz
