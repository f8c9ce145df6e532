/*
 * Checks how an image's overlay object lives with the image: through image files, image copies,
 * the saved byte form, removal by flag, disposal after a write, and loading from a blob. Most
 * tests start from Overlaid, an image with three groups, and compare the bytes that Saved returns
 * or the list from GroupNames, so that a lost group or item shows up. FindImOverlayExtraInfo looks
 * without creating, while GetOrCreateImOverlayExtraInfo also takes off a disposal mark, so it
 * matters which of them a test calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/extrainfo/blobs.h"
#include "core/guard.h"
#include "roi/overlay/overlay_extra_info.h"
#include "roi/overlay/shape_item.h"
#include "support/files.h"
#include "support/images.h"

namespace qz {
namespace {

using test::TempDir;
using test::TestImage;
using Bytes = std::vector<uint8_t>;

GroupName Name(const char* name) { return {reinterpret_cast<const uint8_t*>(name), std::strlen(name)}; }

// The line runs from (x, 1) to (x, 5), so x tells the items apart. The values sit in a local array
// that ends with this call, so the item has to keep its own copy.
std::unique_ptr<OverlayShapeItem> Line(double x, uint32_t color = 0xFF0000, bool scaled = false) {
  ShapeStyle style;
  style.color = color;
  style.scaledCoordinates = scaled;
  const double values[] = {x, 1, x, 5};
  return std::make_unique<OverlayShapeItem>(QZ_SHAPE_LINE, std::span(values), style);
}

// The buffer is exactly as large as GetSize says, and Save must end on its last byte; a size that
// disagrees with the bytes written fails here and not in the comparison that follows.
Bytes Saved(ImOverlayExtraInfo* overlays) {
  uint32_t size = 0;
  EXPECT_EQ(overlays->GetSize(&size, 1), S_OK);
  Bytes bytes(size);
  uint8_t* end = nullptr;
  EXPECT_EQ(overlays->Save(nullptr, bytes.data(), &end), S_OK);
  EXPECT_EQ(end, bytes.data() + bytes.size());
  return bytes;
}

uint32_t VersionOf(ImOverlayExtraInfo* overlays, int32_t mode) {
  uint32_t version = 0;
  EXPECT_EQ(overlays->GetVersion(&version, mode), S_OK);
  return version;
}

std::vector<std::string> GroupNames(const ImOverlayExtraInfo* overlays) {
  std::vector<std::string> names;
  for (const OverlayGroup& group : overlays->groups) names.emplace_back(group.name.begin(), group.name.end());
  return names;
}

// Two groups of items and an empty one, on a new image.
struct Overlaid {
  // The image has to be declared before the overlays, whose initializer already reads it; on
  // destruction the overlays are released first.
  TestImage image{QZ_IMAGE_RGB32, 8, 6};
  ComPtr<ImOverlayExtraInfo> overlays = GetOrCreateImOverlayExtraInfo(*image);

  Overlaid() {
    overlays->AddItemToGroupWithProperties(Name("a"), Line(1), {1, 2, 0, 1});
    // This second item comes without properties and must not reset those of the group: later tests
    // still expect shift 2 and scale 1. "a" and "A" below stay separate groups, since names differ
    // by case.
    overlays->AddItemToGroup(Name("a"), Line(2, 0x808080));
    EXPECT_NE(overlays->CreateGroup(Name("empty")), nullptr);
    overlays->AddItemToGroup(Name("A"), Line(3));
  }
};

TEST(ImOverlayExtraInfo, TravelsThroughImageFilesWithEveryGroup) {
  const Overlaid source;
  const Bytes form = Saved(source.overlays.get());
  const TempDir folder;
  const std::string path = folder / "overlays.png";
  ASSERT_EQ(WriteImageAndOculonInfo(source.image, path.c_str(), nullptr), QZ_OK);

  const TestImage read(QZ_IMAGE_RGB32);
  ASSERT_EQ(ReadImageAndOculonInfo(read, path.c_str(), 0, nullptr), QZ_OK);
  const ComPtr<ImOverlayExtraInfo> loaded = FindImOverlayExtraInfo(*read);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->owner, read.get());
  EXPECT_EQ(GroupNames(loaded.get()), (std::vector<std::string>{"a", "empty", "A"}));
  // Equal bytes cover what the names do not, such as the items and properties of each group.
  EXPECT_EQ(Saved(loaded.get()), form);
  for (const OverlayGroup& group : loaded->groups) {
    for (const auto& item : group.items) EXPECT_EQ(item->target, read.get());
  }
  EXPECT_EQ(loaded->groups[0].properties.shift, 2u);
}

TEST(ImOverlayExtraInfo, CopiesLeaveEmptyGroupsOutAndTargetTheCopy) {
  const Overlaid source;
  const TestImage copy(QZ_IMAGE_RGB32);
  ASSERT_EQ(DuplicateImage(source.image, copy), QZ_OK);
  const ComPtr<ImOverlayExtraInfo> copied = FindImOverlayExtraInfo(*copy);
  ASSERT_TRUE(copied);
  EXPECT_NE(copied.get(), source.overlays.get());
  EXPECT_EQ(GroupNames(copied.get()), (std::vector<std::string>{"a", "A"}));
  ASSERT_EQ(copied->groups[0].items.size(), 2u);
  EXPECT_EQ(static_cast<const OverlayShapeItem&>(*copied->groups[0].items[1]).style().color, 0x808080u);
  EXPECT_EQ(copied->groups[0].properties.scale, 1u);
  EXPECT_EQ(copied->groups[0].items[0]->target, copy.get());
  EXPECT_EQ(copied->CountItems(), 3u);

  // A clone that is not attached yet targets no image.
  ComPtr<IImageExtraInfo> clone;
  ASSERT_EQ(source.overlays->Clone(clone.Out()), S_OK);
  EXPECT_EQ(static_cast<ImOverlayExtraInfo*>(clone.get())->groups[0].items[0]->target, nullptr);
}

TEST(ImOverlayExtraInfo, SavesTheOlderFormUnlessCoordinatesAreZoomed) {
  const Overlaid plain;
  // Mode 1 asks for the form that Save would use, which depends on the items; mode 0 gives
  // 0x101000 even though no item needs it.
  EXPECT_EQ(VersionOf(plain.overlays.get(), 1), 0x90000u);
  EXPECT_EQ(VersionOf(plain.overlays.get(), 0), 0x101000u);
  plain.overlays->AddItemToGroup(Name("b"), Line(4, 0, true));
  EXPECT_EQ(VersionOf(plain.overlays.get(), 1), 0x101000u);
  const Bytes newer = Saved(plain.overlays.get());
  uint32_t word = 0;
  // The newer form opens with its version word.
  std::memcpy(&word, newer.data(), 4);
  EXPECT_EQ(word, 0x101000u);
}

TEST(ImOverlayExtraInfo, ReportsAnyGroupAsContentAndDropsItWhenAsked) {
  const TestImage image(QZ_IMAGE_U8, 4, 4);
  uint32_t flags = 0;
  ASSERT_EQ(GetAllOculonInfoTypes(image, &flags), QZ_OK);
  EXPECT_EQ(flags & QZ_INFO_FLAG_OVERLAYS, 0u);
  EXPECT_FALSE(FindImOverlayExtraInfo(*image)) << "looking does not make the object";

  const ComPtr<ImOverlayExtraInfo> overlays = GetOrCreateImOverlayExtraInfo(*image);
  ASSERT_EQ(GetAllOculonInfoTypes(image, &flags), QZ_OK);
  EXPECT_EQ(flags & QZ_INFO_FLAG_OVERLAYS, 0u) << "no group yet";
  ASSERT_NE(overlays->CreateGroup(Name("")), nullptr);
  ASSERT_EQ(GetAllOculonInfoTypes(image, &flags), QZ_OK);
  EXPECT_NE(flags & QZ_INFO_FLAG_OVERLAYS, 0u) << "an empty group is content";

  ASSERT_EQ(RemoveOculonInfo2(image, QZ_INFO_FLAG_CUSTOM_DATA), QZ_OK);
  // Taking off custom data must leave the group alone. The next call empties this same object,
  // which the test still holds.
  EXPECT_EQ(overlays->groups.size(), 1u);
  ASSERT_EQ(RemoveOculonInfo2(image, QZ_INFO_FLAG_OVERLAYS), QZ_OK);
  EXPECT_TRUE(overlays->groups.empty());
}

// Marked entries go when the last exclusive hold of the image ends.
void EndWrite(Image* image) {
  // The image arrives held exclusively, so the unlock ends a write. Locking it again gives the
  // caller back the hold that it had.
  const uint32_t exclusive = 1;
  ASSERT_EQ(UnlockImage(&image, &exclusive, 1), QZ_OK);
  ASSERT_EQ(LockImage(&image, &exclusive, 1), QZ_OK);
}

TEST(ImOverlayExtraInfo, DisposalWaitsForAWriteAndAddingCancelsIt) {
  const AutoKPImage image = MakePublicImage({QZ_IMAGE_U8, 4, 4});
  GetOrCreateImOverlayExtraInfo(*image)->AddItemToGroup(Name("a"), Line(1));
  EXPECT_EQ(ForceImOverlayDisposeOnImageWrite(nullptr), QZ_ERROR_NULL_POINTER);
  ASSERT_EQ(ForceImOverlayDisposeOnImageWrite(image.get()), QZ_OK);
  // Getting the object is enough to cancel the disposal; no item is added here.
  GetOrCreateImOverlayExtraInfo(*image);
  EndWrite(image.get());
  EXPECT_TRUE(FindImOverlayExtraInfo(*image)) << "the mark was taken off again";

  ASSERT_EQ(ForceImOverlayDisposeOnImageWrite(image.get()), QZ_OK);
  EndWrite(image.get());
  EXPECT_FALSE(FindImOverlayExtraInfo(*image));
  EXPECT_EQ(ForceImOverlayDisposeOnImageWrite(image.get()), QZ_OK) << "nothing to mark";
}

TEST(ImOverlayExtraInfo, LoadsNoFurtherThanItsRecordInABlob) {
  const Overlaid source;
  uint32_t size = 0;
  const Block<uint8_t> blob = SaveExtraInfoBlob(*source.image, PersistGroup::kSecond, &size);
  ASSERT_GT(size, 60u);

  // The record says that its payload ends eight bytes early; an end record stands where it ends.
  Bytes cut(blob.get(), blob.get() + size);
  constexpr size_t kSizeField = 4 + 8;
  uint32_t payload = 0;
  std::memcpy(&payload, cut.data() + kSizeField, 4);
  payload -= 8;
  std::memcpy(cut.data() + kSizeField, &payload, 4);
  // The payload starts after 4 + 28 bytes. Taking out the eight bytes past its shortened end moves
  // the following record up to where the payload now stops.
  cut.erase(cut.begin() + 4 + 28 + payload, cut.begin() + 4 + 28 + payload + 8);

  const TestImage target(QZ_IMAGE_RGB32, 8, 6);
  // The load fails, yet the overlay object has been made by then and has to be left without
  // groups.
  EXPECT_EQ(LoadExtraInfoBlobs(*target, nullptr, 0, cut.data(), static_cast<uint32_t>(cut.size())),
            QZ_ERROR_DATA_CORRUPTED);
  const ComPtr<ImOverlayExtraInfo> loaded = FindImOverlayExtraInfo(*target);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->groups.empty());

  // Whole, the same blob loads.
  EXPECT_EQ(LoadExtraInfoBlobs(*target, nullptr, 0, blob.get(), size), QZ_OK);
  // The object found after the failed load is the one that the second load fills.
  EXPECT_EQ(Saved(loaded.get()), Saved(source.overlays.get()));
}

}  // namespace
}  // namespace qz
