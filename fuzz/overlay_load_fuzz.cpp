// Stored overlay forms of every version, with items of every kind, through the bounded load; then a copy of
// the image, the moves that image operations make of its overlays, a save that must load back to the same
// bytes, and a burn into the copy. The first bytes choose the version and the moves; the rest is the form.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/guard.h"
#include "fuzz_input.h"
#include "fuzz_limits.h"
#include "graphics/text/fonts.h"
#include "roi/overlay/bitmap_item.h"
#include "roi/overlay/overlay_extra_info.h"
#include "roi/overlay/shape_item.h"

using namespace qz;

namespace {

// Legacy forms without and with text scales, both grouped forms, and one newer than this reader.
constexpr uint32_t kVersions[] = {0x80000, 0x80010, kOverlayGroupedVersion, kOverlayScaledVersion, 0x101001};
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

// Outlines of ovals grow with the oval, so the moves and the burn see only shapes of modest size.
constexpr double kMostCoordinate = 1024;
constexpr double kMostAngle = 1e6;

bool IsAngle(int32_t shape, size_t index) {
  switch (shape) {
    case QZ_SHAPE_ARC:
    case QZ_SHAPE_ANNULUS:
      return index >= 4;
    case QZ_SHAPE_ROTATED_RECTANGLE:
      return index == 4;
    default:
      return false;
  }
}

bool IsModest(const OverlayItem& item) {
  if (item.GetKind() == OverlayItemKind::kBitmap) {
    const auto& bitmap = static_cast<const OverlayBitmapItem&>(item);
    return std::fabs(bitmap.x()) <= kMostCoordinate && std::fabs(bitmap.y()) <= kMostCoordinate;
  }
  if (item.GetKind() != OverlayItemKind::kShape) return true;
  const auto& shape = static_cast<const OverlayShapeItem&>(item);
  const std::span<const double> values = shape.values();
  for (size_t i = 0; i < values.size(); ++i) {
    const double most = IsAngle(shape.shape(), i) ? kMostAngle : kMostCoordinate;
    if (!(std::fabs(values[i]) <= most)) return false;
  }
  return true;
}

std::vector<uint8_t> Saved(ImOverlayExtraInfo& overlays) {
  uint32_t size = 0;
  if (overlays.GetSize(&size, 1) != S_OK) std::abort();
  std::vector<uint8_t> bytes(size);
  uint8_t* end = nullptr;
  if (overlays.Save(nullptr, bytes.data(), &end) != S_OK || end != bytes.data() + bytes.size()) std::abort();
  return bytes;
}

// Runs `move` on every item of every group; a failing move leaves its item as it was.
template <class Move>
void MoveItems(ImOverlayExtraInfo& overlays, Move&& move) {
  for (OverlayGroup& group : overlays.groups) {
    for (size_t position = 0; position < group.items.size();) {
      const size_t before = position;
      StatusOf([&] { move(group.items, position); });
      if (position == before) ++position;
    }
  }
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
  fuzz::CapAllocations();
  fuzz::ByteInput input(data, size);
  const uint32_t version = kVersions[input.Next<uint8_t>() % std::size(kVersions)];
  const double sx = 0.5 + input.Next<uint8_t>() / 170.0, sy = 0.5 + input.Next<uint8_t>() / 170.0;
  const QzPoint shift{input.Next<int8_t>(), input.Next<int8_t>()};
  const float angle = static_cast<float>(input.Next<int16_t>()) / 16.0f;
  const uint32_t mirror = input.Next<uint8_t>() % 6;
  constexpr size_t kHeader = 8;
  const uint8_t* form = data + std::min(size, kHeader);
  const size_t formSize = size - std::min(size, kHeader);

  const fuzz::OwnedImage image(QZ_IMAGE_RGB32, kWidth, kHeight, 1);
  const fuzz::OwnedImage copy(QZ_IMAGE_RGB32, 0, 0, 0);
  if (!image.image || !copy.image) return 0;
  ComPtr<ImOverlayExtraInfo> overlays;
  if (StatusOf([&] { overlays = GetOrCreateImOverlayExtraInfo(*image.image); }) != QZ_OK) return 0;
  const uint8_t* end = nullptr;
  if (overlays->LoadBounded(image.image, form, formSize, version, &end) != S_OK) {
    if (!overlays->groups.empty()) std::abort();
    return 0;
  }
  if (end < form || end > form + formSize) std::abort();
  for (OverlayGroup& group : overlays->groups)
    std::erase_if(group.items, [](const auto& item) { return !IsModest(*item); });

  if (DuplicateImage(image.image, copy.image) != QZ_OK) return 0;
  const ComPtr<ImOverlayExtraInfo> moved = FindImOverlayExtraInfo(*copy.image);
  if (!moved) return 0;
  MoveItems(*moved.get(),
            [&](auto& items, size_t& position) { items[position]->Transform(sx, sy, items, position); });
  MoveItems(*moved.get(), [&](auto& items, size_t& position) { items[position++]->Translate(shift); });
  MoveItems(*moved.get(),
            [&](auto& items, size_t& position) { items[position++]->Rotate(angle, kWidth, kHeight); });
  MoveItems(*moved.get(),
            [&](auto& items, size_t& position) { items[position++]->Mirror(mirror, kWidth, kHeight); });

  // Whatever the moves made can be saved, and loads back to the same bytes.
  const std::vector<uint8_t> saved = Saved(*moved.get());
  uint32_t savedVersion = 0;
  moved->GetVersion(&savedVersion, 1);
  ImOverlayExtraInfo* again = nullptr;
  if (NewImOverlayExtraInfo(&again) != S_OK) return 0;
  const auto held = ComPtr<ImOverlayExtraInfo>::Share(again);
  if (again->LoadBounded(copy.image, saved.data(), saved.size(), savedVersion, &end) != S_OK ||
      end != saved.data() + saved.size() || Saved(*again) != saved) {
    std::abort();
  }

  MergeOverlays(copy.image, copy.image, nullptr, 0, 1, nullptr);
  return 0;
}
