#include "roi/overlay/merge_overlays.h"

#include <algorithm>
#include <memory>

#include "core/array.h"
#include "core/extrainfo/chain.h"
#include "core/guard.h"
#include "core/image/copy.h"
#include "core/image/pixel_view.h"
#include "core/image/resize.h"
#include "qzocore/colour.h"
#include "qzocore/overlays.h"
#include "qzocore/pixel_conversion.h"
#include "roi/overlay/overlay_extra_info.h"

namespace qz {
namespace {

// Palette entries are colour integers in this format, and colour values of three bytes in any other.
constexpr uint32_t kIntegerPalette = 0;
constexpr uint32_t kGreyLevels = 256;

struct UnlockableImageDisposer {
  void operator()(Image* image) const { DisposeUnlockableImage(image); }
};
using TemporaryImage = std::unique_ptr<Image, UnlockableImageDisposer>;

bool IsGreyIdentity(const Array1D_struct& palette, uint32_t format) {
  if (ArraySize(palette) != kGreyLevels) return false;
  if (format == kIntegerPalette) {
    const auto entries = ArrayElements<const uint32_t>(palette);
    for (uint32_t i = 0; i < kGreyLevels; ++i) {
      if ((entries[i] & 0xFFFFFF) != i * 0x010101) return false;
    }
    return true;
  }
  const auto entries = ArrayElements<const ColorValue>(palette);
  for (uint32_t i = 0; i < kGreyLevels; ++i) {
    const ColorValue& entry = entries[i];
    if (entry.first != i || entry.second != i || entry.third != i) return false;
  }
  return true;
}

// A grey image stays grey when asked to, when it has overlays, and when neither they nor the palette need
// colour. A palette without entries is not the grey identity.
ImageType ResultType(const Image& source, const ImOverlayExtraInfo* overlays, const Array1D_struct* palette,
                     uint32_t format, bool keepGrey) {
  const bool grey = keepGrey && source.pixelType == QZ_IMAGE_U8 && overlays && !overlays->HasColoredItem() &&
                    (!palette || IsGreyIdentity(*palette, format));
  return grey ? QZ_IMAGE_U8 : QZ_IMAGE_RGB32;
}

void ClearFourthBytes(Image& image) {
  const auto pixels = PixelsOf<PixelRGB32>(image);
  for (int y = 0; y < pixels.height(); ++y) {
    for (PixelRGB32& pixel : pixels.row(y)) pixel.alpha = 0;
  }
}

// The source's pixels through the palette into `work`, whose type is RGB32.
void LookUpPalette(const Image& source, Image& work, const Array1D_struct& palette, uint32_t format) {
  if (format == kIntegerPalette) {
    ThrowIfFailed(ConvertByLookup(&source, &work, &palette));
  } else {
    OwnedArray1D table;
    uint32_t unused = 0;
    ThrowIfFailed(ColorToInteger(nullptr, &palette, nullptr, QZ_COLOR_RGB, &unused, table.get(), nullptr));
    ThrowIfFailed(ConvertByLookup(&source, &work, table.get()));
  }
  ClearFourthBytes(work);
}

}  // namespace

void MergeOverlayGroups(const Image& source, Image& destination, const Array1D_struct* palette,
                        uint32_t paletteFormat, bool keepGrey,
                        std::span<const std::span<const uint8_t>> names) {
  const ComPtr<ImOverlayExtraInfo> overlays = FindImOverlayExtraInfo(source);
  const uint32_t paletteSize = palette ? ArraySize(*palette) : 0;
  if (paletteSize > 0 && source.pixelType != QZ_IMAGE_U8) throw QZ_ERROR_PALETTE_NEEDS_8_BITS;
  const ImageType type = ResultType(source, overlays.get(), palette, paletteFormat, keepGrey);

  // Merging an image into itself fills a temporary image, which takes the image's place at the end.
  TemporaryImage temporary;
  if (&source == &destination) {
    Image* made = nullptr;
    ThrowIfFailed(NewUnlockableImage(&made, type, 0, 0, destination.border));
    temporary.reset(made);
  }
  Image& work = temporary ? *temporary : destination;
  if (work.pixelType != type) {
    Reshape(work, {type, source.width, source.height, work.border});
  } else {
    Resize(work, source.width, source.height);
  }

  // A grey result is a plain copy: with the grey identity, the palette changes nothing. Both conversions
  // give the work image a copy of the source's overlays.
  if (paletteSize == 0 || type == QZ_IMAGE_U8) {
    ThrowIfFailed(Convert(&source, &work));
  } else {
    LookUpPalette(source, work, *palette, paletteFormat);
  }

  // The work image's copy is made of clones, and a clone may draw what its item does not (a turned
  // metafile draws nothing, its clone again): the burn draws copies that draw as the source's items do.
  if (const ComPtr<ImOverlayExtraInfo> copied = FindImOverlayExtraInfo(work)) {
    if (overlays) {
      overlays->DrawCopiesIntoImage(work, names);
    } else {
      copied->DrawGroupsIntoImage(names);
    }
  }
  // The overlays are in the pixels now; the copies go at the next write of them.
  ForceDisposeOnImageWrite(work, CLSID_ImOverlayExtraInfo);
  if (temporary) SwapContents(destination, *temporary);
}

}  // namespace qz

using namespace qz;

int32_t MergeOverlays(const Image* source, Image* destination, const Array1D_struct* palette,
                      uint32_t paletteFormat, int32_t keepGrey, Array1D_struct* const* names) {
  return Guarded([&] {
    const std::vector<GroupName> listed = GroupNamesOf(names ? *names : nullptr);
    MergeOverlayGroups(Required(source), Required(destination), palette, paletteFormat, keepGrey != 0,
                       listed);
  });
}
