// Regions of any contours, moved between frames and painted into masks, and the same values drawn as
// shapes: every call must stay inside its mask, image and blocks. Coordinates are bounded, since the work
// of an oval grows with its size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_input.h"
#include "qzocore/qzocore.h"

namespace {

using qz::fuzz::kImageTypes;
using qz::fuzz::OwnedImage;

class Input : public qz::fuzz::ByteInput {
 public:
  using ByteInput::ByteInput;
  // A coordinate, angle or radius of a few hundred pixels, or an angle of any size.
  int32_t Value() {
    const int16_t raw = Next<int16_t>();
    return raw % 7 == 0 ? int32_t{raw} * 11 : raw / 64;
  }
  float Real() { return static_cast<float>(Next<int16_t>()) / 64.0f; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (SetThreadCore(0), true);
  (void)ready;
  Input in(data, size);
  ROI* roi = CreateROI();
  if (!roi) return 0;
  const int contours = in.Next<uint8_t>() % 6;
  for (int i = 0; i < contours && in.More(); ++i) {
    const uint8_t shape = in.Next<uint8_t>() % 14;
    const uint8_t count = in.Next<uint8_t>() % 17;
    ROIContour* contour = AddROIContour(roi, static_cast<ContourType>(in.Next<uint8_t>() % 3),
                                        static_cast<ROIType>(shape), count);
    if (!contour) continue;
    for (uint32_t k = 0; k < count; ++k) contour->values[k] = in.Value();
    if (in.Next<uint8_t>() % 2) {
      const float from[2] = {in.Real(), in.Real()}, to[2] = {in.Real(), in.Real()};
      TransformROIContour(contour, from, in.Real(), in.Next<uint8_t>() % 2, to, in.Real(),
                          in.Next<uint8_t>() % 2, in.Next<uint8_t>() % 2);
    }
  }
  UpdateROIBoundingRect(roi);
  if (in.Next<uint8_t>() % 3 == 0) SetROIBoundingRect(roi, in.Value(), in.Value(), in.Value(), in.Value());

  // A mask of the region's own rectangle only while that stays small.
  const bool small = int64_t{roi->right} - roi->left <= 1024 && int64_t{roi->bottom} - roi->top <= 1024;
  const uint8_t sizing = in.Next<uint8_t>();
  const bool own = sizing & 1 && small;
  const int32_t width = own ? -1 : sizing % 40, height = own ? -1 : in.Next<uint8_t>() % 40;
  OwnedImage mask(QZ_IMAGE_U8, 1, 1, in.Next<uint8_t>() % 4);
  if (mask.image) {
    uint32_t beyond = 0;
    ROIToMaskImpl2(mask.image, width, height, roi, in.Next<uint8_t>(), in.Next<uint8_t>(), &beyond);
  }

  // The same values as shapes in every mode and pixel type.
  OwnedImage canvas(kImageTypes[in.Next<uint8_t>() % 8], in.Next<uint8_t>() % 40, in.Next<uint8_t>() % 40, 1);
  if (canvas.image) {
    for (ROIContour* contour = roi->firstContour; contour; contour = contour->next) {
      const int32_t shape = static_cast<int32_t>(in.Next<uint8_t>() % 12) - 3;
      DrawFlatShape(canvas.image, shape, contour->values, static_cast<int32_t>(contour->valueCount),
                    in.Next<uint8_t>() % 6, in.Next<uint32_t>());
    }
  }
  ROI* scaled = CreateROI();
  if (scaled) ScaleROI(scaled, roi, in.Next<uint8_t>() / 64.0);
  DestroyROI(scaled);
  DestroyROI(roi);
  return 0;
}
