/*
 * Exercises the chain of extra information that hangs on an image: attaching, finding, removing,
 * copying and swapping its entries. Marking an entry does not take it away; the end of the write
 * does, so tests of removal hold a `HeldImage`, call `EndWrite` and then compare `ChainTexts` with
 * what should be left. `liveTestInfos` counts the living test objects, and comparing it with an
 * earlier reading shows a leak or an early release.
 */
#include <gtest/gtest.h>

#include <functional>

#include "support/allocation.h"
#include "support/images.h"
#include "test_info.h"

namespace qz::test {
namespace {

// A public image, which the test holds exclusively until it calls `EndWrite`.
struct HeldImage {
  HeldImage() { EXPECT_EQ(NewPublicImage(&image, QZ_IMAGE_U8, 4, 3, 0), QZ_OK); }
  ~HeldImage() { DisposeImage(image); }

  // Ends the write, which disposes of the marked entries, and starts the next.
  void EndWrite() {
    const uint32_t exclusive = 1;
    // An ASSERT macro returns from its function on failure, so it needs a void function, and the
    // constructor uses EXPECT instead. A failure here ends `EndWrite`, not the test that called
    // it.
    ASSERT_EQ(UnlockImage(&image, &exclusive, 1), QZ_OK);
    ASSERT_EQ(LockImage(&image, &exclusive, 1), QZ_OK);
  }

  Image* image = nullptr;
};

// Walks from the head of the chain, where new classes are put, so the texts come newest first.
std::vector<std::string> ChainTexts(Image* image) {
  std::vector<std::string> texts;
  for (ImageExtraInfo* entry = image->extraInfo; entry; entry = entry->next) {
    texts.push_back(TestInfoOf(static_cast<ImageExtraInfo611*>(entry)->object).text);
  }
  return texts;
}

TEST(ExtraInfo, IsEmptyOnANewImage) {
  const TestImage image(QZ_IMAGE_U8, 2, 2);
  // A junk start value shows that the lookup writes the null itself: a class that is not there
  // gives a null entry with QZ_OK, not an error.
  ImageExtraInfo* entry = reinterpret_cast<ImageExtraInfo*>(&entry);
  EXPECT_EQ(FindExtraInfo(image, &kTestInfoClass, &entry), QZ_OK);
  EXPECT_EQ(entry, nullptr);
  EXPECT_EQ(ObjectOf(image, kTestInfoClass), nullptr);
  uint32_t flags = 0x8000;
  EXPECT_EQ(GetAllOculonInfoTypes(image, &flags), QZ_OK);
  // The flags are added to what the caller passes in, so 0x8000 survives. A caller that wants this
  // image's flags alone starts from 0.
  EXPECT_EQ(flags, 0x8000u);
  int32_t present = 1;
  EXPECT_EQ(IsOculonInfoPresent(image, QZ_INFO_ALL, &present), QZ_OK);
  EXPECT_EQ(present, 0);
}

TEST(SetExtraInfo, PutsNewClassesFirstAndReplacesTheObjectOfAKnownOne) {
  const int before = liveTestInfos;
  {
    const TestImage image(QZ_IMAGE_U8, 2, 2);
    AttachTestInfo(image, kTestInfoClass, "first");
    FirstGroupInfo& second = AttachTestInfo(image, CLSID_CalibrationExtraInfo, "second");
    EXPECT_EQ(ChainTexts(image), (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(second.owner, image.get());

    ImageExtraInfo611* entry;
    ASSERT_EQ(FindExtraInfo(image, &kTestInfoClass, reinterpret_cast<ImageExtraInfo**>(&entry)), QZ_OK);
    // The mark set here is looked at again through the same pointer after the object is replaced:
    // the entry stays in its place and the object in it changes.
    entry->ForceDisposeOnImageWrite();
    AttachTestInfo(image, kTestInfoClass, "third");
    EXPECT_EQ(ChainTexts(image), (std::vector<std::string>{"second", "third"}));
    EXPECT_EQ(entry->disposeMark, 1) << "the entry keeps its marks";
    EXPECT_EQ(liveTestInfos, before + 2) << "the first object was released";

    // Attaching the object that is attached already must not destroy it.
    IImageExtraInfo* same = ObjectOf(image, kTestInfoClass);
    // A setter that released the old object before it took a reference on the new one would
    // destroy it here, as both are the same.
    EXPECT_EQ(SetExtraInfo(image, &kTestInfoClass, same), QZ_OK);
    EXPECT_EQ(TestInfoOf(ObjectOf(image, kTestInfoClass)).text, "third");
    EXPECT_EQ(ImageExtraInfo611::SetExtraInfo(image, kTestInfoClass, nullptr), QZ_ERROR_NULL_POINTER);
  }
  EXPECT_EQ(liveTestInfos, before);
}

TEST(GetExtraInfo, GivesAReferenceThatOutlivesTheImage) {
  IImageExtraInfo* object = nullptr;
  {
    const TestImage image(QZ_IMAGE_U8, 2, 2);
    AttachTestInfo(image, kTestInfoClass, "kept");
    ASSERT_EQ(GetExtraInfo(image, &kTestInfoClass, &object), QZ_OK);
  }
  EXPECT_EQ(TestInfoOf(object).text, "kept");
  // The image gave up its reference when it was destroyed, so this one is the last and its release
  // brings the count to 0.
  EXPECT_EQ(object->Release(), 0u);
}

TEST(RemoveOculonInfo, MarksOneKindAndKeepsTheOthers) {
  struct Case {
    uint32_t type;
    std::vector<std::string> left;
  };
  // Kind 3 is overlays, 2 calibration, 1 pattern matching and 0 all three. The texts left are
  // listed newest first, against the order of attaching.
  for (const Case& c : {Case{3, {"calibration", "pattern"}}, Case{2, {"overlays", "pattern"}},
                        Case{1, {"overlays", "calibration"}}, Case{0, {}}}) {
    HeldImage held;
    AttachTestInfo(held.image, CLSID_PatternMatchingExtraInfo, "pattern");
    AttachTestInfo(held.image, CLSID_CalibrationExtraInfo, "calibration");
    AttachTestInfo(held.image, CLSID_ImOverlayExtraInfo, "overlays");
    // Calibration is marked beforehand, yet the cases 3 and 1 expect it to be left: removing one
    // kind also takes an earlier mark off a kind that was not asked for.
    ForceDisposeOnImageWrite(held.image, &CLSID_CalibrationExtraInfo);
    ASSERT_EQ(RemoveOculonInfo(held.image, c.type), QZ_OK);
    held.EndWrite();
    EXPECT_EQ(ChainTexts(held.image), c.left) << c.type;
  }
  const TestImage image(QZ_IMAGE_U8, 2, 2);
  EXPECT_EQ(RemoveOculonInfo(image, 4), QZ_ERROR_UNSUPPORTED_OCULON_INFO_TYPE);
}

TEST(DisposeOnImageWrite, GoesWithTheMarkAndStaysWhenTheMarkIsSuspended) {
  HeldImage held;
  AttachTestInfo(held.image, kTestInfoClass, "suspended");
  AttachTestInfo(held.image, CLSID_CalibrationExtraInfo, "marked");
  ForceDisposeOnImageWrite(held.image, &kTestInfoClass);
  SuspendDisposeOnImageWrite(held.image, &kTestInfoClass);
  ForceDisposeOnImageWrite(held.image, &CLSID_CalibrationExtraInfo);
  held.EndWrite();
  EXPECT_EQ(ChainTexts(held.image), std::vector<std::string>{"suspended"});

  // A resize marks calibration and overlays; a later change of the bit depth keeps them.
  AttachTestInfo(held.image, CLSID_ImOverlayExtraInfo, "overlays");
  ASSERT_EQ(SetImageSize(held.image, 8, 8), QZ_OK);
  held.EndWrite();
  EXPECT_EQ(ChainTexts(held.image), std::vector<std::string>{"suspended"});
}

// The geometry is given up even when the new one is refused.
TEST(DisposeOnImageWrite, AFailedResizeMarksAllTheSame) {
  // The first call passes the type 9, the others a size of close to 2^62 pixels, so the failures
  // come from different arguments.
  const std::function<int32_t(Image*)> kFailures[] = {
      [](Image* image) { return ResizeAndCastImage(image, 8, 8, static_cast<ImageType>(9)); },
      [](Image* image) { return ResizeAndCastImage(image, 0x7FFFFFFF, 0x7FFFFFFF, QZ_IMAGE_U8); },
      [](Image* image) { return SetImageSize(image, 0x7FFFFFFF, 0x7FFFFFFF); },
  };
  for (const auto& fail : kFailures) {
    HeldImage held;
    AttachTestInfo(held.image, kTestInfoClass, "kept");
    AttachTestInfo(held.image, CLSID_CalibrationExtraInfo, "calibration");
    AttachTestInfo(held.image, CLSID_ImOverlayExtraInfo, "overlays");
    EXPECT_NE(fail(held.image), QZ_OK);
    held.EndWrite();
    EXPECT_EQ(ChainTexts(held.image), std::vector<std::string>{"kept"});
  }
}

TEST(RemoveOculonInfo2, DropsFlaggedContentAndMarksWhatIsLeftEmpty) {
  HeldImage held;
  AttachTestInfo(held.image, kTestInfoClass, "text");
  ASSERT_EQ(WriteCustomData(held.image, "key", "v", 1), QZ_OK);
  uint32_t flags = 0;
  ASSERT_EQ(GetAllOculonInfoTypes(held.image, &flags), QZ_OK);
  EXPECT_EQ(flags, kTestInfoFlag | QZ_INFO_FLAG_CUSTOM_DATA);

  ASSERT_EQ(RemoveOculonInfo2(held.image, QZ_INFO_FLAG_CUSTOM_DATA), QZ_OK);
  flags = 0;
  ASSERT_EQ(GetAllOculonInfoTypes(held.image, &flags), QZ_OK);
  // The content goes at once, before the write ends; the emptied entry leaves the chain with
  // `EndWrite`.
  EXPECT_EQ(flags, kTestInfoFlag);
  held.EndWrite();
  EXPECT_EQ(ChainTexts(held.image), std::vector<std::string>{"text"});
}

TEST(IsOculonInfoPresent, AnswersForEachKindAndRefusesOthers) {
  const TestImage image(QZ_IMAGE_U8, 2, 2);
  AttachTestInfo(image, CLSID_CalibrationExtraInfo, "calibration");
  int32_t present = -1;
  // Kind 0 asks for any of them, so calibration alone, which is kind 2, answers it too.
  for (const auto& [type, expected] : {std::pair{0, 1}, {1, 0}, {2, 1}, {3, 0}}) {
    ASSERT_EQ(IsOculonInfoPresent(image, type, &present), QZ_OK);
    EXPECT_EQ(present, expected) << type;
  }
  EXPECT_EQ(IsOculonInfoPresent(image, 4, &present), QZ_ERROR_UNSUPPORTED_OCULON_INFO_TYPE);
  EXPECT_EQ(IsOculonInfoPresent(image, -1, &present), QZ_ERROR_UNSUPPORTED_OCULON_INFO_TYPE);
  EXPECT_EQ(IsOculonInfoPresent(nullptr, 0, &present), QZ_ERROR_NULL_POINTER);
  EXPECT_EQ(GetAllOculonInfoTypes(image, nullptr), QZ_ERROR_NULL_POINTER);
}

TEST(ExtraInfo, IsCopiedWithTheImageInOrderAndOwnedByTheCopy) {
  const TestImage source(QZ_IMAGE_U8, 3, 3);
  const TestImage copy(QZ_IMAGE_U8, 1, 1);
  AttachTestInfo(copy, kTestInfoClass, "replaced");
  AttachTestInfo(source, kTestInfoClass, "older");
  AttachTestInfo(source, CLSID_ImOverlayExtraInfo, "newer");
  ASSERT_EQ(WriteCustomData(source, "key", "value", 5), QZ_OK);
  // The copy begins with another size and an entry of its own. Afterwards it has the source's
  // three entries, overlays, test text and custom data, and `replaced` is gone.
  ASSERT_EQ(DuplicateImage(source, copy), QZ_OK);

  ASSERT_EQ(ChainTexts(copy).size(), 3u);
  EXPECT_EQ(TestInfoOf(ObjectOf(copy, CLSID_ImOverlayExtraInfo)).text, "newer");
  EXPECT_EQ(TestInfoOf(ObjectOf(copy, kTestInfoClass)).text, "older");
  EXPECT_NE(ObjectOf(copy, kTestInfoClass), ObjectOf(source, kTestInfoClass));
  EXPECT_EQ(TestInfoOf(ObjectOf(copy, CLSID_ImOverlayExtraInfo)).owner, copy.get());
  void* value = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(ReadCustomData(copy, "key", &value, &size), QZ_OK);
  EXPECT_EQ(std::string(static_cast<char*>(value), size), "value");
  DisposeMemory(value);
}

TEST(ExtraInfo, FailedCopyLeavesTheDestinationWithoutInformation) {
  const TestImage source(QZ_IMAGE_U8, 3, 3);
  AttachTestInfo(source, kTestInfoClass, "a");
  AttachTestInfo(source, CLSID_ImOverlayExtraInfo, "b");
  const TestImage copy(QZ_IMAGE_U8, 3, 3);
  // Read after the source has its two objects, so a clone left behind by a failed copy makes the
  // count higher.
  const int before = liveTestInfos;
  // A clone that fails for lack of memory reports the object's E_OUTOFMEMORY.
  for (int n = 0;; ++n) {
    // `n` moves the failing allocation on with each round; the loop ends with the first copy
    // during which none failed.
    const FailingAllocation failure(n);
    const int32_t status = CopyAttributes(source, copy);
    if (!failure.happened()) {
      ASSERT_EQ(status, QZ_OK);
      break;
    }
    EXPECT_TRUE(status == QZ_ERROR_OUT_OF_MEMORY || status == E_OUTOFMEMORY) << status;
    // One failed clone discards those already made too, rather than leaving half a chain.
    EXPECT_EQ(copy->extraInfo, nullptr);
    EXPECT_EQ(liveTestInfos, before);
  }
  EXPECT_EQ(ChainTexts(copy), (std::vector<std::string>{"b", "a"}));
}

TEST(SwapImages, HandsEachImageTheOverlaysThatItNowHolds) {
  const TestImage a(QZ_IMAGE_U8, 2, 2);
  const TestImage b(QZ_IMAGE_U8, 5, 5);
  AttachTestInfo(a, CLSID_ImOverlayExtraInfo, "of a");
  AttachTestInfo(b, CLSID_BrowserExtraInfo, "of b");
  AttachTestInfo(b, kTestInfoClass, "also of b");
  ASSERT_EQ(SwapImages(a, b), QZ_OK);
  // The chains change places with the images' contents, so the owner stored in an object has to be
  // set anew; otherwise `of a` would still name `a`.
  EXPECT_EQ(TestInfoOf(ObjectOf(b, CLSID_ImOverlayExtraInfo)).owner, b.get());
  EXPECT_EQ(TestInfoOf(ObjectOf(a, CLSID_BrowserExtraInfo)).owner, a.get());
  EXPECT_EQ(ChainTexts(a), (std::vector<std::string>{"also of b", "of b"}));
}

TEST(IsModeVersionAtLeast, ComparesTheNewestVersionSigned) {
  ComPtr<IImageExtraInfo> object(NewTestInfo("x"));
  EXPECT_TRUE(IsModeVersionAtLeast(object.get(), 0x2000));
  EXPECT_FALSE(IsModeVersionAtLeast(object.get(), 0x2001));
  // Compared unsigned, -1 would be 0xFFFFFFFF and above 1, and INT32_MIN would be 0x80000000 and
  // above 0, so both answers would flip.
  EXPECT_TRUE(IsIntVersionAtLeast(1, -1));
  EXPECT_FALSE(IsIntVersionAtLeast(INT32_MIN, 0));
}

}  // namespace
}  // namespace qz::test
