// What the plane loops share: the choice of an instance per colour mode and plane set.
#pragma once

#include <type_traits>

#include "core/image/pixel_view.h"
#include "pixel/colour/colour_modes.h"

namespace qz {

// The given planes: 1 for the first, 2 for the second, 4 for the third.
using PlaneSet = unsigned;

template <ColourMode mode>
using ModeConstant = std::integral_constant<ColourMode, mode>;

template <PlaneSet planes>
using PlaneSetConstant = std::integral_constant<PlaneSet, planes>;

// Calls `work` with the mode as a constant. `mode` is 0 to 3.
template <class Work>
void WithColourMode(uint32_t mode, Work&& work) {
  switch (static_cast<ColourMode>(mode)) {
    case ColourMode::kRgb:
      return work(ModeConstant<ColourMode::kRgb>{});
    case ColourMode::kHsl:
      return work(ModeConstant<ColourMode::kHsl>{});
    case ColourMode::kHsv:
      return work(ModeConstant<ColourMode::kHsv>{});
    default:
      return work(ModeConstant<ColourMode::kHsi>{});
  }
}

// Calls `work` with the plane set as a constant. `planes` is 1 to 7.
template <class Work>
void WithPlaneSet(PlaneSet planes, Work&& work) {
  switch (planes) {
    case 1:
      return work(PlaneSetConstant<1>{});
    case 2:
      return work(PlaneSetConstant<2>{});
    case 3:
      return work(PlaneSetConstant<3>{});
    case 4:
      return work(PlaneSetConstant<4>{});
    case 5:
      return work(PlaneSetConstant<5>{});
    case 6:
      return work(PlaneSetConstant<6>{});
    default:
      return work(PlaneSetConstant<7>{});
  }
}

inline PlaneSet PlaneSetOf(const void* first, const void* second, const void* third) {
  return (first ? 1u : 0u) | (second ? 2u : 0u) | (third ? 4u : 0u);
}

// The view of a plane that is given, else an empty one.
template <class Pixel, class Record>
auto PlaneView(Record* plane) {
  using View = decltype(PixelsOf<Pixel>(*plane));
  return plane ? PixelsOf<Pixel>(*plane) : View();
}

}  // namespace qz
