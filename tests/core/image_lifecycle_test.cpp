/*
 * Follows images from creation to disposal: by name, from a model, over foreign pixels, and
 * outside the set that can be locked. Public and private images differ throughout, since
 * DisposeAllImages and GetAllImageInfo cover the public ones and leave private ones alone.
 * Creating or finding an image by public name returns it held exclusively, so tests give that hold
 * back through Unlock before going on. Other tests cover what copying and swapping carry over,
 * which bit depths a type accepts, and when canvas listeners are called.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/array.h"
#include "qzocore/qzocore.h"
#include "support/files.h"
#include "support/images.h"

namespace {

using qz::test::AsMat;
using qz::test::SamePixels;
using qz::test::TestImage;

class ImageLifecycle : public testing::Test {
 protected:
  void SetUp() override { SetThreadCore(0); }
  // Clears public images, so that one test's names and counts don't reach the next. Private images
  // survive this call, and the tests dispose of those themselves.
  void TearDown() override { DisposeAllImages(); }

  // Gives back one exclusive hold. A failed ASSERT leaves only this helper, and the calling test
  // continues.
  static void Unlock(Image* image) {
    const uint32_t exclusive = 1;
    ASSERT_EQ(UnlockImage(&image, &exclusive, 1), QZ_OK);
  }
};

TEST_F(ImageLifecycle, NamedImagesAreFoundAndReshaped) {
  Image* first = nullptr;
  ASSERT_EQ(NewNamedImage(&first, QZ_IMAGE_U8, 10, 10, 0, "Camera", 0), QZ_OK);
  EXPECT_EQ(first->writeHolds, 1);
  Unlock(first);
  EXPECT_EQ(FindPublicImageByName("cAMERA"), first);
  EXPECT_EQ(FindPrivateImageByName("Camera"), nullptr);

  Image* second = nullptr;
  // The name matches without regard to case, so the existing image is reshaped to the new type and
  // size. It keeps the spelling it was created with and comes back held once more.
  ASSERT_EQ(NewNamedImage(&second, QZ_IMAGE_RGB32, 30, 20, 1, "camera", 0), QZ_OK);
  EXPECT_EQ(second, first);
  EXPECT_EQ(second->pixelType, QZ_IMAGE_RGB32);
  EXPECT_EQ(second->width, 30);
  EXPECT_STREQ(second->name, "Camera");
  Unlock(second);

  Image* own = nullptr;
  // Private names are kept apart from public ones, so the same name yields a new image here.
  ASSERT_EQ(NewPrivateNamedImage(&own, QZ_IMAGE_U8, 4, 4, 0, "Camera", 1), QZ_OK);
  EXPECT_NE(own, first);
  EXPECT_NE(own->capacity, QZ_IMAGE_NOT_GREEDY);
  EXPECT_EQ(FindPrivateImageByName("CAMERA"), own);
  Image* again = nullptr;
  ASSERT_EQ(NewPrivateNamedImage(&again, QZ_IMAGE_U16, 8, 2, 0, "Camera", 0), QZ_OK);
  EXPECT_EQ(again, own);
  EXPECT_EQ(again->pixelType, QZ_IMAGE_U16);
  Unlock(again);  // held, because it was found
  Unlock(own);    // not held: nothing happens
  EXPECT_EQ(DisposeImage(own), QZ_OK);
}

// The image of that name may be another module's: a request it cannot carry out leaves it as it was.
TEST_F(ImageLifecycle, AnInvalidTypeLeavesTheNamedImageAlone) {
  // Both makers share one signature, so the public and the private path go through the same
  // checks.
  const auto kMakers = {NewNamedImage, NewPrivateNamedImage};
  for (const auto make : kMakers) {
    Image* image = nullptr;
    ASSERT_EQ(make(&image, QZ_IMAGE_I16, 6, 4, 1, "Kept", 0), QZ_OK);
    ASSERT_EQ(SetBitDepth(image, 12), QZ_OK);
    ASSERT_EQ(WriteCustomData(image, "key", "v", 1), QZ_OK);
    Unlock(image);
    // Starting from the valid pointer shows that the refusal clears the caller's variable while
    // the image itself lives on.
    Image* refused = image;
    EXPECT_EQ(make(&refused, static_cast<ImageType>(8), 9, 9, 0, "Kept", 0), QZ_ERROR_INVALID_IMAGE_TYPE);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(image->width, 6);
    EXPECT_EQ(image->height, 4);
    EXPECT_NE(image->pixels, nullptr);
    uint32_t depth = 0;
    EXPECT_EQ(GetBitDepth(image, &depth), QZ_OK);
    EXPECT_EQ(depth, 12u);
    EXPECT_NE(image->extraInfo, nullptr) << "the custom data stays";
    EXPECT_EQ(image->writeHolds, 0) << "nothing is left held";
    EXPECT_EQ(DisposeImage(image), QZ_OK);
  }
}

// Names fold ASCII letters and keep every other byte, whatever locale the program chose. The locales are
// made in a folder of the test's own, in a child process, so that the rest of the tests keep theirs.
TEST(ImageNames, CompareAlikeInEveryLocale) {
  const qz::test::TempDir folder;
  const struct {
    const char *source, *charmap, *name;
  } kLocales[] = {{"tr_TR", "UTF-8", "tr_TR.UTF-8"}, {"de_DE", "ISO-8859-1", "de_DE.ISO-8859-1"}};
  for (const auto& locale : kLocales) {
    const std::string make = "localedef -i " + std::string(locale.source) + " -f " + locale.charmap + " " +
                             (folder / locale.name) + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
      GTEST_SKIP() << "localedef cannot make " << locale.name << " here; the names are not tested in it";
    }
  }
  // In this style the child starts the test program afresh and runs this test from its beginning,
  // so the folder and the locales are made again there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("LOCPATH", folder.path().c_str(), 1);
        for (const auto& locale : kLocales) {
          if (!setlocale(LC_ALL, locale.name)) {
            // Exit code 2 means the locale could not be selected and 1 means that names compared
            // wrongly; only 0 passes.
            std::fprintf(stderr, "no locale %s\n", locale.name);
            _exit(2);
          }
          SetThreadCore(0);
          Image* image = nullptr;
          Image* again = nullptr;
          Image* other = nullptr;
          NewNamedImage(&image, QZ_IMAGE_U8, 2, 2, 0, "image", 0);
          NewNamedImage(&again, QZ_IMAGE_U8, 3, 3, 0, "IMAGE", 0);
          NewNamedImage(&other, QZ_IMAGE_U8, 2, 2, 0, "caf\xE9", 0);
          // The second creation asked for 3x3 as "IMAGE" and must have found the first image
          // instead of making another.
          const bool alike = FindPublicImageByName("IMAGE") == image && again == image &&
                             FindPublicImageByName("Image") == image;
          // Byte C9 must not match E9, while the exact bytes still find their image.
          const bool apart =
              FindPublicImageByName("CAF\xC9") == nullptr && FindPublicImageByName("CAF\xE9") == other;
          DisposeAllImages();
          if (!alike || !apart) {
            std::fprintf(stderr, "%s: alike %d apart %d\n", locale.name, alike, apart);
            _exit(1);
          }
        }
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(ImageLifecycle, UnnamedImagesAreNeverFound) {
  const TestImage unnamed(QZ_IMAGE_U8, 2, 2);
  EXPECT_EQ(FindPrivateImageByName(""), nullptr);
  EXPECT_EQ(FindPublicImageByName(nullptr), nullptr);
}

TEST_F(ImageLifecycle, ImagesAreFoundByTheirFirstPixel) {
  Image* image = nullptr;
  ASSERT_EQ(NewPublicImage(&image, QZ_IMAGE_U8, 8, 8, 4), QZ_OK);
  Image* found = nullptr;
  EXPECT_EQ(GetImageByBuffer(image->pixels, &found), QZ_OK);
  EXPECT_EQ(found, image);
  // With a border of 4 the buffer starts before the first pixel, and only the pixel address
  // identifies an image. The failure also clears `found`, which still held the image from the call
  // before.
  EXPECT_EQ(GetImageByBuffer(image->buffer, &found), QZ_ERROR_NOT_AN_IMAGE);
  EXPECT_EQ(found, nullptr);
}

TEST_F(ImageLifecycle, DisposingAllImagesSparesPrivateOnes) {
  Image* shared = nullptr;
  ASSERT_EQ(NewPublicImage(&shared, QZ_IMAGE_U8, 1, 1, 0), QZ_OK);
  Unlock(shared);
  const TestImage own(QZ_IMAGE_U8, 1, 1);
  EXPECT_EQ(IsImage(shared), 1);
  EXPECT_EQ(DisposeAllImages(), QZ_OK);
  EXPECT_EQ(IsImage(shared), 0);
  EXPECT_EQ(IsImage(own), 1);
  // A private image counts as an image but not as a thread-safe object.
  EXPECT_EQ(IsThreadSafeObject(own, GetImageThreadSafeObjectId()), 0);
}

TEST_F(ImageLifecycle, DisposingSomethingElseChangesNothing) {
  int notAnImage = 5;
  // An unknown pointer is accepted with QZ_OK and its memory left unwritten, so the status doesn't
  // tell whether anything was disposed of.
  EXPECT_EQ(DisposeImage(reinterpret_cast<Image*>(&notAnImage)), QZ_OK);
  EXPECT_EQ(notAnImage, 5);
  EXPECT_EQ(DisposeImage(nullptr), QZ_OK);
  EXPECT_EQ(DisposeUnlockableImage(nullptr), QZ_OK);
  EXPECT_EQ(IsImage(&notAnImage), 0);
}

TEST_F(ImageLifecycle, UnlockableImagesAreNotRegistered) {
  Image* image = nullptr;
  // Such an image is unknown to IsImage and refused by LockImage, and it has its own disposal
  // call.
  ASSERT_EQ(NewUnlockableImage(&image, QZ_IMAGE_COMPLEX, 3, 3, 1), QZ_OK);
  EXPECT_EQ(IsImage(image), 0);
  const uint32_t exclusive = 1;
  EXPECT_EQ(LockImage(&image, &exclusive, 1), QZ_ERROR_NOT_AN_IMAGE);
  Image* copy = nullptr;
  ASSERT_EQ(NewUnlockableImageFromModel(&copy, image), QZ_OK);
  EXPECT_EQ(copy->width, 3);
  EXPECT_EQ(copy->border, 1);
  EXPECT_EQ(DisposeUnlockableImage(copy), QZ_OK);
  EXPECT_EQ(DisposeUnlockableImage(image), QZ_OK);
}

TEST_F(ImageLifecycle, ImagesFromAModelTakeItsShapeAndAttributes) {
  const TestImage model(QZ_IMAGE_U16, 6, 5, 2);
  ASSERT_EQ(SetBitDepth(model, 12), QZ_OK);
  ASSERT_EQ(SetOffset(model, -1, 2), QZ_OK);
  Image* image = nullptr;
  ASSERT_EQ(NewImageFromModel(&image, model), QZ_OK);
  EXPECT_EQ(image->pixelType, QZ_IMAGE_U16);
  EXPECT_EQ(image->height, 5);
  EXPECT_EQ(image->border, 2);
  EXPECT_EQ(image->offsetX, -1);
  uint32_t depth = 0;
  EXPECT_EQ(GetBitDepth(image, &depth), QZ_OK);
  EXPECT_EQ(depth, 12u);
  EXPECT_EQ(DisposeImage(image), QZ_OK);
  EXPECT_EQ(NewImageFromModel(&image, nullptr), QZ_ERROR_NULL_POINTER);
}

TEST_F(ImageLifecycle, AllImageInfoDescribesEachPublicImage) {
  qz::OwnedArray1D info;
  ASSERT_EQ(GetAllImageInfo(info.get()), QZ_OK);
  // Zero here depends on earlier tests having disposed of their public images.
  EXPECT_EQ((*info).count, 0u);

  Image* image = nullptr;
  const std::string longName(100, 'n');
  ASSERT_EQ(NewNamedImage(&image, QZ_IMAGE_I16, 10, 4, 0, longName.c_str(), 0), QZ_OK);
  const TestImage own(QZ_IMAGE_U8, 1, 1);
  ASSERT_EQ(GetAllImageInfo(info.get()), QZ_OK);
  ASSERT_EQ((*info).count, 1u);
  const QzImageInfo& record = static_cast<const QzImageInfo*>((*info).data)[0];
  // The name is cut to 79 characters and still ends in a null, which the string constructor relies
  // on.
  EXPECT_EQ(std::string(record.name), longName.substr(0, 79));
  EXPECT_EQ(record.pixelType, QZ_IMAGE_I16);
  EXPECT_EQ(record.width, 10u);
  EXPECT_EQ(record.height, 4u);
  // Ten I16 pixels take 20 bytes, padded to 64 a line; four lines and the slack make 384.
  EXPECT_EQ(record.space, 4u * 64 + 128);
  // A missing array is reported as a memory error, not as a null pointer.
  EXPECT_EQ(GetAllImageInfo(nullptr), QZ_ERROR_MEMORY);
}

TEST_F(ImageLifecycle, DuplicateMakesACopy) {
  const TestImage source(QZ_IMAGE_RGBU64, 9, 7, 2);
  source->infoWord = 3;
  ASSERT_EQ(SetBitDepth(source, 10), QZ_OK);
  // The destination differs in type, size and border, so each of these has to be replaced by the
  // source's. Its own setting of not being greedy stays.
  const TestImage destination(QZ_IMAGE_U8, 3, 3);
  ASSERT_EQ(DuplicateImage(source, destination), QZ_OK);
  EXPECT_TRUE(SamePixels(destination, source));
  EXPECT_EQ(destination->border, 2);
  EXPECT_EQ(destination->infoWord, 3u);
  EXPECT_EQ(destination->capacity, QZ_IMAGE_NOT_GREEDY);
  uint32_t depth = 0;
  EXPECT_EQ(GetBitDepth(destination, &depth), QZ_OK);
  EXPECT_EQ(depth, 10u);

  // With itself, nothing may be reset.
  const cv::Mat before = AsMat(source).clone();
  EXPECT_EQ(DuplicateImage(source, source), QZ_OK);
  EXPECT_EQ(source->infoWord, 3u);
  EXPECT_TRUE(SamePixels(AsMat(source), before));
}

TEST_F(ImageLifecycle, SwapExchangesContentsButNotNames) {
  Image* a = nullptr;
  Image* b = nullptr;
  ASSERT_EQ(NewPrivateNamedImage(&a, QZ_IMAGE_U8, 10, 5, 1, "a", 0), QZ_OK);
  ASSERT_EQ(NewPrivateNamedImage(&b, QZ_IMAGE_SGL, 3, 2, 0, "b", 1), QZ_OK);
  ASSERT_EQ(SetBitDepth(b, 20), QZ_OK);
  // Remembered to prove that the swap hands over the buffer itself and copies no pixels.
  void* const aPixels = a->pixels;
  ASSERT_EQ(SwapImages(a, b), QZ_OK);
  EXPECT_EQ(a->pixelType, QZ_IMAGE_SGL);
  EXPECT_EQ(a->width, 3);
  EXPECT_EQ(b->pixels, aPixels);
  EXPECT_EQ(b->border, 1);
  EXPECT_NE(a->capacity, QZ_IMAGE_NOT_GREEDY) << "greed goes with the buffer";
  EXPECT_STREQ(a->name, "a");
  // Read from the field because GetBitDepth refuses U8, which `b` has become. The depth 20 was set
  // while it was SGL.
  EXPECT_EQ(b->attributes->bitDepth, 20u) << "the bit depth stays";
  EXPECT_EQ(SwapImages(a, nullptr), QZ_ERROR_NOT_AN_IMAGE);
  EXPECT_EQ(DisposeImage(a), QZ_OK);
  EXPECT_EQ(DisposeImage(b), QZ_OK);
}

TEST_F(ImageLifecycle, SwapWithACallersBufferExchangesPixelsInPlace) {
  // Four rows and eight border lines make 12 lines, each 12 bytes padded to 64.
  alignas(64) static uint8_t buffer[64 * 12];
  Image* external = nullptr;
  ASSERT_EQ(NewExternalImage(&external, QZ_IMAGE_U8, 4, 4, 4, buffer, 0), QZ_OK);
  ASSERT_EQ(FillImage(external, "\1"), QZ_OK);
  const TestImage own(QZ_IMAGE_U8, 4, 4, 4);
  const cv::Mat ownBefore = AsMat(own).clone();
  // A caller's buffer can't change hands, so the pixel values are exchanged and each image keeps
  // its memory. That needs equal shapes, which is why the 5x4 image below is refused.
  ASSERT_EQ(SwapImages(external, own), QZ_OK);
  EXPECT_EQ(external->buffer, buffer);
  EXPECT_TRUE(SamePixels(AsMat(external), ownBefore));
  EXPECT_EQ(cv::countNonZero(AsMat(own) != 1), 0);

  const TestImage other(QZ_IMAGE_U8, 5, 4, 4);
  EXPECT_EQ(SwapImages(external, other), QZ_ERROR_UNSUPPORTED_FOR_ACQUISITION_BUFFER);
  EXPECT_EQ(DisposeImage(external), QZ_OK);
}

TEST_F(ImageLifecycle, FakeImagesDescribePackedPixels) {
  uint16_t pixels[6] = {1, 2, 3, 4, 5, 6};
  Image record;
  ASSERT_EQ(FakeImage(&record, pixels, QZ_IMAGE_U16, 3, 2, 4), QZ_OK);
  // The line width equals the width, without padding to 64 bytes. Pixel (1, 1) is therefore
  // element 1 * 3 + 1 = 4, whose value is 5.
  EXPECT_EQ(record.lineWidth, 3);
  EXPECT_EQ(record.molestationFlags, 5u);
  EXPECT_EQ(record.capacity, 0u);
  EXPECT_EQ(record.name, nullptr);
  const void* address = nullptr;
  ASSERT_EQ(GetConstImagePixel(&record, 1, 1, &address), QZ_OK);
  EXPECT_EQ(*static_cast<const uint16_t*>(address), 5);
}

TEST_F(ImageLifecycle, AttributeGettersCheckTheirOutputs) {
  const TestImage image(QZ_IMAGE_U8, 4, 3, 2);
  // The start value 7 makes it visible that a failed getter still writes 0.
  uint32_t value = 7;
  EXPECT_EQ(GetBitDepth(image, &value), QZ_ERROR_INVALID_IMAGE_TYPE);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(GetBorderSize(image, &value), QZ_OK);
  EXPECT_EQ(value, 2u);
  EXPECT_EQ(ImageBytesPerPixel(image, &value), QZ_OK);
  EXPECT_EQ(value, 1u);
  for (const int32_t status :
       {GetBorderSize(image, nullptr), GetImageName(image, nullptr), GetBitDepth(image, nullptr),
        GetHaveRegisteredCleanupProc(image, nullptr), IsImageBinary(image, nullptr)}) {
    EXPECT_EQ(status, QZ_ERROR_NULL_POINTER);
  }
  // These start with values the image doesn't have, so an output left unwritten would be noticed.
  // The last output of GetImageInfo may be null.
  uint32_t width = 0, height = 0, infoWord = 1;
  ImageType type = QZ_IMAGE_U16;
  float factor = 0;
  EXPECT_EQ(GetImageInfo(image, &type, &width, &height, &infoWord, &factor, nullptr), QZ_OK);
  EXPECT_EQ(type, QZ_IMAGE_U8);
  EXPECT_EQ(width, 4u);
  EXPECT_EQ(infoWord, 0u);
  EXPECT_EQ(factor, 1.0f);
  ASSERT_EQ(SetHaveRegisteredCleanupProc(image), QZ_OK);
  EXPECT_EQ(GetHaveRegisteredCleanupProc(image, &value), QZ_OK);
  EXPECT_EQ(value, 1u);
}

TEST_F(ImageLifecycle, BitDepthsStayInTheirTypesRange) {
  struct Case {
    ImageType type;
    uint32_t depth;
    int32_t status;
  };
  // The table tests the edges: I16 takes 15 but not 16, U16 takes 16 but not 7, SGL stops at 128.
  // Zero is accepted for I16, while types without a bit depth refuse even zero.
  const Case cases[] = {
      {QZ_IMAGE_I16, 15, QZ_OK},
      {QZ_IMAGE_I16, 16, QZ_ERROR_UNSUPPORTED_BIT_DEPTH},
      {QZ_IMAGE_I16, 0, QZ_OK},
      {QZ_IMAGE_U16, 16, QZ_OK},
      {QZ_IMAGE_U16, 7, QZ_ERROR_UNSUPPORTED_BIT_DEPTH},
      {QZ_IMAGE_SGL, 128, QZ_OK},
      {QZ_IMAGE_SGL, 129, QZ_ERROR_UNSUPPORTED_BIT_DEPTH},
      {QZ_IMAGE_RGBU64, 8, QZ_OK},
      {QZ_IMAGE_U8, 8, QZ_ERROR_INVALID_IMAGE_TYPE},
      {QZ_IMAGE_RGB32, 0, QZ_ERROR_INVALID_IMAGE_TYPE},
  };
  for (const Case& c : cases) {
    const TestImage image(c.type, 1, 1);
    const bool carries = c.status != QZ_ERROR_INVALID_IMAGE_TYPE;
    // Nine is valid for each type in the table that carries a depth, so a refused value can be
    // seen to leave it in place.
    ASSERT_EQ(SetBitDepth(image, 9), carries ? QZ_OK : QZ_ERROR_INVALID_IMAGE_TYPE);
    EXPECT_EQ(SetBitDepth(image, c.depth), c.status) << c.type << " " << c.depth;
    uint32_t stored = 0;
    GetBitDepth(image, &stored);
    if (c.status == QZ_OK) {
      EXPECT_EQ(stored, c.depth);
    } else if (c.status == QZ_ERROR_UNSUPPORTED_BIT_DEPTH) {
      EXPECT_EQ(stored, 9u) << "unchanged";
    }
  }
}

namespace {
// The callbacks are plain functions and can't capture, so they log to this shared list. A canvas
// logs its id, and the image callback logs 0 to tell it apart.
std::vector<uint64_t> heard;
void Hear(uint64_t canvas) { heard.push_back(canvas); }
void HearImage(Image*) { heard.push_back(0); }
}  // namespace

TEST_F(ImageLifecycle, CanvasesHearOfEveryExclusiveUnlockAndOfTheEnd) {
  heard.clear();
  Image* image = nullptr;
  ASSERT_EQ(NewImage(&image, QZ_IMAGE_U8, 2, 2, 0), QZ_OK);
  ASSERT_EQ(ListCanvas(image, 7, Hear), QZ_OK);
  // Listing the same canvas twice has no further effect: 7 appears once in the log below.
  ASSERT_EQ(ListCanvas(image, 7, Hear), QZ_OK);
  ASSERT_EQ(ListCanvas(image, 9, Hear), QZ_OK);
  ASSERT_EQ(SetExternalCanvasCallback(image, HearImage), QZ_OK);
  EXPECT_EQ(DelistCanvas(image, 1234), QZ_OK);

  const uint32_t exclusive = 1, shared = 0;
  // Releasing a shared lock tells nobody; the exclusive one below notifies the canvases in the
  // order they were listed, and then the external callback.
  ASSERT_EQ(LockImage(&image, &shared, 1), QZ_OK);
  ASSERT_EQ(UnlockImage(&image, &shared, 1), QZ_OK);
  EXPECT_TRUE(heard.empty());
  ASSERT_EQ(LockImage(&image, &exclusive, 1), QZ_OK);
  ASSERT_EQ(UnlockImage(&image, &exclusive, 1), QZ_OK);
  EXPECT_EQ(heard, (std::vector<uint64_t>{7, 9, 0}));

  ASSERT_EQ(DelistCanvas(image, 7), QZ_OK);
  ASSERT_EQ(RemoveExternalCanvasCallback(image), QZ_OK);
  heard.clear();
  ASSERT_EQ(DisposeImage(image), QZ_OK);
  // Only canvas 9 is still listed, and disposal notifies it once without any unlock by the test.
  EXPECT_EQ(heard, (std::vector<uint64_t>{9}));
}

}  // namespace
