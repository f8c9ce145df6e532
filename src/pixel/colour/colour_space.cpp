// The single-colour conversions that are exported as they are.
#include "core/guard.h"
#include "pixel/colour/colour_modes.h"
#include "qzocore/colour.h"

using namespace qz;

// A null pointer makes the call do nothing. Three channels are written and the destination's
// fourth byte keeps its value. The colour is held in `c` before the first store, so both pointers
// may name the same pixel.
void ConvertHSLtoRGB(const QzPixelHSL32* source, QzPixelRGB32* destination) {
  if (!source || !destination) return;
  const Rgb c = HslToRgb(*source);
  destination->blue = c.blue;
  destination->green = c.green;
  destination->red = c.red;
}

void ConvertRGBValueToCIEXYZ(int32_t red, int32_t green, int32_t blue, double* x, double* y, double* z) {
  const Tristimulus t = RgbToXyz(red, green, blue);
  StoreIfWanted(x, t.x);
  StoreIfWanted(y, t.y);
  StoreIfWanted(z, t.z);
}

// The white point goes to `RgbToLab` as given, with no range check here.
void ConvertRGBValueToCIELab(int32_t red, int32_t green, int32_t blue, double whiteX, double whiteY,
                             double whiteZ, double* l, double* a, double* b) {
  const Lab lab = RgbToLab(red, green, blue, {whiteX, whiteY, whiteZ});
  StoreIfWanted(l, lab.l);
  StoreIfWanted(a, lab.a);
  StoreIfWanted(b, lab.b);
}
