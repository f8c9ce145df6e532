/// Colour: the colour modes, colour planes, single colours and palettes.
///
/// Modes 1 to 3 keep hue in 256 steps per turn. Mode 1 is the convention of HSL32 pixels: luminance is the
/// luma 0.299 R + 0.587 G + 0.114 B, saturation 255 (1 - 3 min / (R + G + B)), hue the angle of the HSI
/// model. Modes 2 and 3 share the saturation of the lightness model; their third component is the maximum
/// (HSV) or (maximum + minimum) / 2 (HSI). The conversions are bit-exact integer arithmetic and are not
/// exact inverses: a colour need not survive a round trip.
#pragma once

#include "qzocore/arrays.h"
#include "qzocore/base.h"
#include "qzocore/pixels.h"

QZ_BEGIN_C

typedef enum ColorMode QZ_BASE_UINT32 {
  QZ_COLOR_RGB = 0,  ///< Red, green, blue.
  QZ_COLOR_HSL = 1,  ///< Hue, saturation, luminance.
  QZ_COLOR_HSV = 2,  ///< Hue, saturation, value.
  QZ_COLOR_HSI = 3,  ///< Hue, saturation, intensity.
  QZ_COLOR_LAB = 4,  ///< CIE L* (0 to 255), a*, b*; single colours only.
  QZ_COLOR_XYZ = 5,  ///< CIE X, Y, Z; single colours only.
} ColorMode;

/// The planes of `ExtractSingleColorPlane`.
typedef enum ColorPlane QZ_BASE_INT32 {
  QZ_PLANE_RED = 0,
  QZ_PLANE_GREEN = 1,
  QZ_PLANE_BLUE = 2,
  QZ_PLANE_HUE = 3,         ///< Of mode HSL.
  QZ_PLANE_SATURATION = 4,  ///< Of mode HSL.
  QZ_PLANE_LUMINANCE = 5,
  QZ_PLANE_VALUE = 6,
  QZ_PLANE_INTENSITY = 7,
} ColorPlane;

/// The components of a colour in modes 0 to 3, in the order of the mode's name.
typedef struct ColorValue {
  uint8_t first;
  uint8_t second;
  uint8_t third;
} ColorValue;

static_assert(sizeof(ColorValue) == 3, "shared layout");

// Single colours

/// Writes the blue, green and red of an HSL32 pixel into `destination`, never its fourth byte.
QZ_API void ConvertHSLtoRGB(const QzPixelHSL32* source, QzPixelRGB32* destination);

/// CIE XYZ of the components / 255, without a gamma step; negative results are 0. White gives
/// (0.950456, 1.0, 1.088754).
QZ_API void ConvertRGBValueToCIEXYZ(int32_t red, int32_t green, int32_t blue, double* x, double* y,
                                    double* z);

/// CIE L*a*b* against the white (whiteX, whiteY, whiteZ), with L* from 0 to 255. A white component above
/// D65, or not above 0, counts as D65's.
QZ_API void ConvertRGBValueToCIELab(int32_t red, int32_t green, int32_t blue, double whiteX, double whiteY,
                                    double whiteZ, double* l, double* a, double* b);

/// The components of an RGB colour in `mode` 0 to 3; any other mode is taken as 3. In mode 1 the hue moves
/// by `hueShift` degrees, as `hueShift` x 255 / 359 steps truncated, modulo 256.
QZ_API int32_t RGBToColor(int32_t mode, uint8_t red, uint8_t green, uint8_t blue, double hueShift,
                          uint8_t* first, uint8_t* second, uint8_t* third);

/// As `RGBToColor` for modes 0 to 3, and L*a*b* (4, against the white) or XYZ (5). A mode above 5 writes
/// nothing and returns QZ_OK.
QZ_API int32_t RGBToColor_v2(uint32_t mode, uint8_t red, uint8_t green, uint8_t blue, double hueShift,
                             double whiteX, double whiteY, double whiteZ, double* first, double* second,
                             double* third);

/// Turns colour values of `mode` 0 to 3 into integers 0x00RRGGBB: the one `value` into `integer` (0 when
/// `value` is null), and the arrays `values` and `values2D` of ColorValue into `integers` and `integers2D`,
/// which are resized to match and are required when their source is given. With all three sources null
/// the integer is 0 and the status QZ_OK, whatever the mode; otherwise another mode is
/// QZ_ERROR_UNSUPPORTED_COLOR_MODE, with nothing written.
QZ_API int32_t ColorToInteger(const ColorValue* value, const Array1D_struct* values,
                              const Array2D_struct* values2D, ColorMode mode, uint32_t* integer,
                              Array1D_struct* integers, Array2D_struct* integers2D);

/// Copies the pixels of `rect`, clipped to the image and ordered, into `array` as 32-bit words (RGB32 and
/// HSL32) or as RGBU64 pixels. Grey and Complex images are QZ_ERROR_INVALID_IMAGE_TYPE after the array was
/// emptied.
QZ_API int32_t ColorImageToArray(const Image* image, const QzRect* rect, Array2D_struct* array);

// Colour planes

/// Splits an RGB32, HSL32 or RGBU64 image into the planes of `mode`; a null plane is not made. Each plane
/// takes the source's attributes and size and keeps its own border. Planes of RGB32 and HSL32 images are U8;
/// those of RGBU64 images (mode 0 only) are all U16, all I16 (capped at 32767) or all SGL. No plane is
/// QZ_ERROR_NOT_AN_IMAGE, a plane given twice QZ_ERROR_IMAGES_MUST_DIFFER. Planes prepared before a later
/// check fails keep their new size and attributes.
QZ_API int32_t ExtractColorPlanes(const Image* source, Image* plane1, Image* plane2, Image* plane3,
                                  ColorMode mode);

/// Extracts one plane into `destination`, which may be `source` itself; an RGBU64 source gives I16 then, and
/// needs an I16 or U16 destination otherwise. A plane outside ColorPlane is QZ_ERROR_INVALID_PARAMETER.
QZ_API int32_t ExtractSingleColorPlane(Image* source, Image* destination, ColorPlane plane);

/// Builds `destination` from up to three planes of `mode` and, for the components without a plane, the
/// pixels of `source`, which the destination's type must match and whose attributes and size it takes.
/// With a null source the destination is its own reference (resized to plane1 when all three planes are
/// given); with a null destination the source is changed in place. The fourth byte (or channel) is the
/// reference's, or 0 when all three planes are given. Planes of RGB32 and HSL32 images are U8; those of
/// RGBU64 images (mode 0 only) all I16 (values below 0 give 0) or all U16. Every plane has the reference's
/// size, else QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE.
QZ_API int32_t ReplaceColorPlane(const Image* source, Image* destination, const Image* plane1,
                                 const Image* plane2, const Image* plane3, ColorMode mode);

// Palettes

typedef enum PaletteType QZ_BASE_UINT32 {
  QZ_PALETTE_GRAYSCALE = 0,
  QZ_PALETTE_BINARY = 1,  ///< 15 colours in turn, with black at 0 and white at 255.
  QZ_PALETTE_GRADIENT = 2,
  QZ_PALETTE_RAINBOW = 3,
  QZ_PALETTE_TEMPERATURE = 4,
} PaletteType;

/// Fills 256 entries of (red, green, blue) bytes. Entry 0 is first black and entry 255 white; an unknown
/// kind leaves the others as they were.
QZ_API int32_t GetPalette(PaletteType kind, uint8_t* palette);

/// Resizes `array` to 256 elements of 3 bytes and fills it as `GetPalette` does.
QZ_API int32_t GetPaletteInArray1D(PaletteType kind, Array1D_struct* array);

QZ_END_C
