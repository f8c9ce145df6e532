// The calibration units that image files can carry as a pixel density: files know pixels per centimetre or
// per inch, the image knows the length of one pixel step in one of twelve units.
#pragma once

#include <cstdint>

namespace qz {

inline constexpr uint32_t kCalibrationUnitNone = 0;
inline constexpr uint32_t kCalibrationUnitCentimetre = 4;
inline constexpr uint32_t kCalibrationUnitMetre = 5;
inline constexpr uint32_t kCalibrationUnitInch = 8;

// For each calibration unit, 0 to 11: the density of a step of 1, and the unit that the density is per.
// Units 1 to 6 (metric) give densities per centimetre, units 7 to 11 (imperial) per inch.
struct DensityUnit {
  double perStep;
  uint32_t per;
};
inline constexpr DensityUnit kDensityUnits[] = {{1.0, kCalibrationUnitNone},
                                                {1e8, kCalibrationUnitCentimetre},
                                                {1e4, kCalibrationUnitCentimetre},
                                                {10, kCalibrationUnitCentimetre},
                                                {1, kCalibrationUnitCentimetre},
                                                {0.01, kCalibrationUnitCentimetre},
                                                {1e-5, kCalibrationUnitCentimetre},
                                                {1e6, kCalibrationUnitInch},
                                                {1, kCalibrationUnitInch},
                                                {0.08333333333333333, kCalibrationUnitInch},
                                                {1.3714902807775376e-05, kCalibrationUnitInch},
                                                {1.5782828282828283e-05, kCalibrationUnitInch}};

}  // namespace qz
