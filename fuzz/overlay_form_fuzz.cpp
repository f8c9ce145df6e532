// Stored overlays of every version: loaded, then each item cloned, scaled, moved and burned into a small
// image, and the whole saved and loaded again. The first byte picks the version and the moves.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/guard.h"
#include "core/image/owned_image.h"
#include "fuzz_limits.h"
#include "graphics/text/fonts.h"
#include "roi/overlay/bitmap_item.h"
#include "roi/overlay/overlay_form.h"
#include "roi/overlay/shape_item.h"

using namespace qz;

namespace {

constexpr uint32_t kVersions[] = {0x80000, 0x80010, 0x90000, 0x101000};
constexpr int32_t kSide = 64;
// Outlines of ovals grow with the oval by design: only shapes that stay near the image are turned and burned.
constexpr double kNear = 4096;

bool NearTheImage(const OverlayItem& item) {
  if (item.GetKind() == OverlayItemKind::kBitmap) {
    const auto& bitmap = static_cast<const OverlayBitmapItem&>(item);
    return std::abs(bitmap.x()) < kNear && std::abs(bitmap.y()) < kNear;
  }
  if (item.GetKind() != OverlayItemKind::kShape) return true;
  for (double value : static_cast<const OverlayShapeItem&>(item).values()) {
    if (!(std::abs(value) < kNear)) return false;
  }
  return true;
}

}  // namespace

// Fontconfig keeps its caches behind offsets rather than pointers, so the leak checker that runs after an
// input takes them for lost; they are freed when the fonts are released at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::CapAllocations();
  std::atexit(ReleaseFonts);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  const uint32_t version = kVersions[choice % std::size(kVersions)];
  OverlayGroups groups;
  OwnedImage image(ImageShape{QZ_IMAGE_RGB32, kSide, kSide, 0}, {});
  if (StatusOf([&] { LoadOverlayForm(groups, {data + 1, size - 1}, version, &image); }) != QZ_OK) {
    if (!groups.empty()) __builtin_trap();
    return 0;
  }
  for (OverlayGroup& group : groups) {
    for (size_t position = 0; position < group.items.size();) {
      OverlayItem& item = *group.items[position];
      StatusOf([&] { item.Clone(); });
      const size_t before = position;
      if (StatusOf([&] {
            item.Transform(choice & 4 ? 2 : 0.5, choice & 8 ? 0.5 : 1.5, group.items, position);
          }) != QZ_OK) {
        position = before + 1;
      }
    }
    for (auto& item : group.items) {
      StatusOf([&] { item->Translate({3, -2}); });
      if (!NearTheImage(*item)) continue;
      if (choice & 16) StatusOf([&] { item->Rotate(choice & 32 ? 90.0f : 33.0f, kSide, kSide); });
      if (choice & 64) StatusOf([&] { item->Mirror(choice >> 5 & 7, kSide, kSide); });
      if (!NearTheImage(*item)) continue;
      item->target = &image;
      StatusOf([&] { item->DrawToImage(); });
    }
  }
  // What was loaded and moved saves, and reads back to the same bytes.
  std::vector<uint8_t> saved;
  if (StatusOf([&] {
        saved.resize(OverlayFormSize(groups));
        SaveOverlayForm(groups, saved.data(), saved.size());
      }) != QZ_OK) {
    return 0;
  }
  OverlayGroups again;
  const uint32_t savedVersion = static_cast<uint32_t>(OverlayFormVersion(groups));
  if (StatusOf([&] { LoadOverlayForm(again, saved, savedVersion, nullptr); }) != QZ_OK) __builtin_trap();
  std::vector<uint8_t> resaved(saved.size());
  if (StatusOf([&] { SaveOverlayForm(again, resaved.data(), resaved.size()); }) != QZ_OK || resaved != saved)
    __builtin_trap();
  return 0;
}
