/*
 * Checks flattening, file, name and compression exports against the C side and independent
 * decoders. The fixture gives each test a small grey session image with known pixels, collects
 * host handles and settles the books at the end. Flattening takes two calls, one for the size and
 * one for the bytes, and several tests look at what is kept between the two. The buffer-saving
 * tests at the end use no session or host and compare the written files with their input.
 */
#include <tiffio.h>
#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "host_support.h"
#include "support/files.h"

namespace qz::testing {
namespace {

class HostImages : public ::testing::Test {
 protected:
  void SetUp() override {
    PX_SetThreadCore(1);
    value = Create(nullptr, QZ_IMAGE_U8, 5, 4);
    ASSERT_EQ(PX_PXDTToKPImage(&value, &image), QZ_OK);
    // The pixels are all distinct and fit a byte: the last one, at (4, 3), is 40 * 3 + 4 = 124. A
    // swapped or shifted coordinate therefore shows.
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 5; ++x) *Pixel(image, x, y) = static_cast<uint8_t>(40 * y + x);
    }
  }
  void TearDown() override {
    PX_SetThreadCore(1);
    // Ending the program comes first because many tests leave their sessions open. Then the kept
    // handles go back, and only after that can the books balance.
    host.EndProgram();
    for (const QzHostHandle handle : owned) host.Dispose(handle);
    host.ExpectCleanBooks(remembered);
  }

  QzHostImage Create(QzHostHandle name, ImageType type, int32_t width, int32_t height) {
    QzHostImage made{};
    Cluster cluster;
    PX_Create(name, 0, type, width, height, 0, &made, &cluster);
    EXPECT_EQ(cluster.code, QZ_OK);
    return made;
  }

  static uint8_t* Pixel(Image* of, int x, int y) {
    void* pixel = nullptr;
    GetImagePixel(of, x, y, &pixel);
    return static_cast<uint8_t*>(pixel);
  }

  // Registers a handle for TearDown and returns it, so it can wrap an argument in place. A null
  // handle, such as the source of a cluster without an error, is skipped.
  QzHostHandle Keep(QzHostHandle handle) {
    if (handle) owned.push_back(handle);
    return handle;
  }

  // The bytes of a host string or byte array.
  static std::string Bytes(QzHostHandle handle) { return Text(handle); }

  // The flattened form that the C side gives, as the expected bytes.
  static std::string Flattened(const Image* of, QzSettingsSource source, int32_t compression, uint32_t type,
                               uint32_t quality, int32_t uniqueName) {
    // The array starts without data and unbounded, so the call allocates the bytes. They are
    // copied into the string and then released here.
    Array1D_struct array{nullptr, 0, 0, QZ_ARRAY_UNBOUNDED};
    EXPECT_EQ(FlattenImageToArray1D_v3(of, &array, source, compression, type, quality, uniqueName, 0,
                                       QZ_FLATTEN_FORM_CURRENT),
              QZ_OK);
    // The length is passed explicitly because flattened bytes may contain zeros.
    std::string bytes(static_cast<const char*>(array.data), array.count);
    DisposeMemory(array.data);
    return bytes;
  }

  void ExpectSamePixels(Image* other) {
    ASSERT_EQ(other->width, 5);
    ASSERT_EQ(other->height, 4);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 5; ++x) EXPECT_EQ(*Pixel(other, x, y), *Pixel(image, x, y)) << x << "," << y;
    }
  }

  const TestHost host;
  QzHostImage value{};
  Image* image = nullptr;
  std::vector<QzHostHandle> owned;
  uint64_t remembered = 1;  // the name of each disposed session
};

TEST_F(HostImages, FileExportsReportADisposedImageUnderTheirNames) {
  const test::TempDir folder;
  const std::string path = folder / "image.png";
  const QzHostHandle bytes = Keep(host.NewString(""));
  const QzHostHandle none = Keep(host.NewI32Array({}));
  // Each entry pairs an export with the name it must report. The lambdas give the differing
  // signatures one shape, so one loop can run them all.
  const struct {
    const char* source;
    std::function<void(QzHostImage*, QzErrorCluster*)> call;
  } kExports[] = {
      {"QUOR ReadImageAndOculonInfo",
       [&](QzHostImage* v, QzErrorCluster* e) { PX_ReadImageAndOculonInfo(v, path.c_str(), 0, nullptr, e); }},
      {"QUOR WriteImageAndOculonInfo",
       [&](QzHostImage* v, QzErrorCluster* e) { PX_WriteImageAndOculonInfo(v, path.c_str(), none, e); }},
      {"QUOR Write Image and Oculon Info String",
       [&](QzHostImage* v, QzErrorCluster* e) { PX_WriteImageAndOculonInfoString(v, bytes, none, e); }},
      {"QUOR WriteFile",
       [&](QzHostImage* v, QzErrorCluster* e) { PX_WriteFile2(v, path.c_str(), "PNG", none, nullptr, e); }},
      {"QUOR ReadFile", [&](QzHostImage* v, QzErrorCluster* e) { Priv_ReadJPEGString(v, bytes, e); }},
      {"QUOR Private",
       [&](QzHostImage* v, QzErrorCluster* e) { Priv_PX_ReadFileString(v, bytes, nullptr, e); }},
  };
  Cluster disposal;
  // From here on the value names no image, which is what each export has to notice.
  PX_Dispose(&value, 0, &disposal);
  for (const auto& e : kExports) {
    // First with a failure already in the cluster: the export must keep that code and not put its
    // own over it.
    Cluster failed;
    failed.status = 1;
    failed.code = QZ_ERROR_MEMORY;
    e.call(&value, &failed);
    EXPECT_EQ(failed.code, QZ_ERROR_MEMORY) << e.source;

    Cluster cluster;
    e.call(&value, &cluster);
    EXPECT_EQ(cluster.code, QZ_ERROR_NOT_AN_IMAGE) << e.source;
    EXPECT_EQ(cluster.source(), std::string(e.source) + "\n  ");
    Keep(cluster.QzErrorCluster::source);
  }
  // Neither round may have created the file, although the path was a usable one.
  EXPECT_TRUE(folder.names().empty());
}

TEST_F(HostImages, TheHostFlattensInTwoCallsAndRebuildsTheImage) {
  uint32_t size = 0;
  // A null string asks for the size alone. The later call with a string of that size fetches the
  // bytes.
  ASSERT_EQ(PX_ImageDTFlatten(image, &size, nullptr), QZ_OK);
  const std::string expected = Flattened(image, QZ_SETTINGS_FLATTEN, 0, 0, 0, 0);
  ASSERT_EQ(size, expected.size());
  // A host string is a 4-byte length followed by its bytes, so the handle needs four more than the
  // size and the length is written before the fetch.
  QzHostHandle bytes = Keep(host.NewHandle(4 + size));
  std::memcpy(*bytes, &size, 4);
  ASSERT_EQ(PX_ImageDTFlatten(image, &size, &bytes), QZ_OK);
  EXPECT_EQ(Bytes(bytes), expected);

  // The bytes name the value's session, whose image takes them back; without it they make a new image.
  Image* rebuilt = nullptr;
  Cluster cluster;
  // Shrinking the image first makes the restore visible: width 5 and the pixel 124 can come back
  // only from the bytes.
  PX_SetImageSize(&value, 1, 1, &cluster);
  ASSERT_EQ(PX_ImageDTUnFlatten(&rebuilt, &bytes), QZ_OK);
  EXPECT_EQ(rebuilt, image);
  EXPECT_EQ(image->width, 5);
  EXPECT_EQ(*Pixel(image, 4, 3), 124);
  // With the session gone, the same bytes lead to an image outside any session, which the test has
  // to dispose of itself.
  PX_Dispose(&value, 0, &cluster);
  rebuilt = nullptr;
  ASSERT_EQ(PX_ImageDTUnFlatten(&rebuilt, &bytes), QZ_OK);
  ASSERT_EQ(IsImage(rebuilt), 1);
  EXPECT_EQ(rebuilt->height, 4);
  EXPECT_EQ(*Pixel(rebuilt, 4, 3), 124);
  DisposeImage(rebuilt);

  // A fetch without a string, or into one too short, is answered with nothing and the marker.
  uint32_t asked = 100;
  QzHostImage small = Create(nullptr, QZ_IMAGE_U8, 3, 3);
  Image* smallImage = nullptr;
  PX_PXDTToKPImage(&small, &smallImage);
  EXPECT_EQ(PX_ImageDTFlatten(smallImage, &asked, nullptr), QZ_OK);
  uint32_t shortSize = 8;
  // Eight bytes are too few for the flattened image. The marker is expected in the first four
  // bytes after the length.
  QzHostHandle shortBytes = Keep(host.NewHandle(4 + shortSize));
  EXPECT_EQ(PX_ImageDTFlatten(smallImage, &shortSize, &shortBytes), QZ_OK);
  EXPECT_EQ(std::vector<uint8_t>(*shortBytes + 4, *shortBytes + 8), (std::vector<uint8_t>{0, 0, 1, 0}));
  // Two sessions by now, the fixture's value and the small image. Images rebuilt outside a session
  // do not count.
  remembered = 2;

  // Bytes that are no flattened image give an empty image; a pointer that is no image is no answer.
  QzHostHandle junk = Keep(host.NewString("not an image"));
  Image* empty = nullptr;
  EXPECT_EQ(PX_ImageDTUnFlatten(&empty, &junk), QZ_OK);
  ASSERT_EQ(IsImage(empty), 1);
  EXPECT_EQ(empty->width, 0);
  EXPECT_EQ(empty->pixelType, QZ_IMAGE_U8);
  DisposeImage(empty);
  // A plain integer stands where an image should be. The call reports success and leaves the size
  // at 0.
  uint32_t untouched = 0;
  EXPECT_EQ(PX_ImageDTFlatten(reinterpret_cast<Image*>(&untouched), &untouched, nullptr), QZ_OK);
  EXPECT_EQ(untouched, 0u);
}

bool AlwaysActive(QzImageControl*) { return true; }
// The control callbacks are plain functions without a context argument, so the image reaches them
// through this variable.
Image* controlledImage = nullptr;
Image* TheControlledImage(QzImageControl*) { return controlledImage; }

TEST_F(HostImages, FlattenTwoTakesTheImageOfItsKeysAndTheRemoteSettingsByFlag) {
  constexpr QzImageControlOperations kOperations = {AlwaysActive, TheControlledImage};
  QzImageControl control{&kOperations};
  controlledImage = image;
  // The entry is stored under 1 and 4, while the flatten call passes 1 and 5 and still reaches it.
  // No image is passed there, so a size above 0 must come from the control.
  ReplaceImageControlEntry(1, 4, &control);
  uint32_t size = 0;
  EXPECT_EQ(PX_ImageDTFlatten2(nullptr, &size, nullptr, 0, 1, 5), QZ_OK);
  EXPECT_GT(size, 0u) << "the control object of keys 1 and 4 named the image";
  // The table holds a pointer to the local control, so it is emptied before that goes out of
  // scope.
  ClearImageControlTable();

  uint32_t remoteSize = 0;
  // Flag 0x2000 selects the remote settings, as the comparison with the C side's bytes for them
  // shows.
  EXPECT_EQ(PX_ImageDTFlatten2(image, &remoteSize, nullptr, 0x2000, 0, 0), QZ_OK);
  QzHostHandle bytes = Keep(host.NewHandle(4 + remoteSize));
  ASSERT_EQ(PX_ImageDTFlatten2(image, &remoteSize, &bytes, 0x2000, 0, 0), QZ_OK);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(*bytes + 4), remoteSize),
            Flattened(image, QZ_SETTINGS_REMOTE, 0, 0, 0, 0));
}

TEST_F(HostImages, SiblingsFlattenByValueAndAlwaysAfreshWhenAskingTheSize) {
  int32_t compression = 0;
  uint32_t type = 0, quality = 0;
  // The last argument of 0 reads the settings in force. The expected bytes are built from them, so
  // the test does not depend on particular values.
  ASSERT_EQ(FlattenImageCompression(&compression, &type, &quality, 0), QZ_OK);
  uint32_t first = 0;
  ASSERT_EQ(Priv_FlattenImage(&value, nullptr, &first), QZ_OK);

  // Another size call for the same value forgets the bytes of the first.
  Cluster cluster;
  // The image grows from 4 to 9 rows between the two size calls. Bytes kept from the first call
  // would have the old size.
  PX_SetImageSize(&value, 5, 9, &cluster);
  uint32_t size = 0;
  ASSERT_EQ(Priv_FlattenImage(&value, nullptr, &size), QZ_OK);
  const std::string expected = Flattened(image, QZ_SETTINGS_EXPLICIT, compression, type, quality, 1);
  ASSERT_EQ(size, expected.size());
  EXPECT_NE(size, first);
  std::string bytes(size, '\0');
  // The fetch gets no size pointer, so the buffer must already have the length that the size call
  // reported.
  ASSERT_EQ(Priv_FlattenImage(&value, reinterpret_cast<uint8_t*>(bytes.data()), nullptr), QZ_OK);
  EXPECT_EQ(bytes, expected);

  QzHostImage none{};
  // Starts at 9 to show that the call writes the 0 for a value that names no image.
  size = 9;
  EXPECT_EQ(Priv_FlattenImage(&none, nullptr, &size), QZ_OK);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(Priv_FlattenImage(nullptr, nullptr, &size), QZ_ERROR_NULL_POINTER);

  // Back into a new session.
  QzHostImage rebuilt{};
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  // No bytes at all is no failure, but it creates no session either: the cookie stays 0.
  EXPECT_EQ(Priv_UnflattenImage(&rebuilt, data, 0), QZ_OK);
  EXPECT_EQ(rebuilt.cookie, 0u);
  EXPECT_EQ(Priv_UnflattenImage(&rebuilt, data, UINT32_MAX), QZ_ERROR_MEMORY);
  ASSERT_EQ(Priv_UnflattenImage(&rebuilt, data, static_cast<uint32_t>(bytes.size())), QZ_OK);
  Image* found = nullptr;
  ASSERT_EQ(PX_PXDTToKPImage(&rebuilt, &found), QZ_OK);
  ASSERT_EQ(IsImage(found), 1);
  // The bytes were made with a unique name, so they do not lead back to the image they came from,
  // although its session is still open.
  EXPECT_NE(found, image);
  EXPECT_EQ(found->height, 9);
  EXPECT_EQ(*Pixel(found, 4, 3), *Pixel(image, 4, 3));
  // The first 40 bytes alone do not make up the image and are refused.
  EXPECT_EQ(Priv_UnflattenImage(&rebuilt, data, 40), QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE);
  PX_Dispose(&rebuilt, 0, &cluster);
  remembered = 2;
}

// A size call waits for the image without holding the table, so the thread that holds the image can still
// flatten (and dispose of) others meanwhile.
TEST_F(HostImages, AFlatteningThatWaitsForItsImageBlocksNoOtherValue) {
  QzHostImage other = Create(nullptr, QZ_IMAGE_U8, 2, 2);
  // The lock belongs to this thread, so the flattening started below on another thread has to
  // wait.
  LockObjectsArray held[] = {{image, 1, nullptr, 0}};
  ASSERT_EQ(LockImages(held, 1), QZ_OK);
  uint32_t waitedSize = 0;
  std::thread waiting([&] {
    PX_SetThreadCore(1);
    EXPECT_EQ(Priv_FlattenImage(&value, nullptr, &waitedSize), QZ_OK);
  });
  // Gives the other thread time to reach its wait. Should it be slower, the checks still hold,
  // only with less to prove.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  uint32_t size = 0;
  EXPECT_EQ(Priv_FlattenImage(&other, nullptr, &size), QZ_OK);
  std::string bytes(size, '\0');
  EXPECT_EQ(Priv_FlattenImage(&other, reinterpret_cast<uint8_t*>(bytes.data()), &size), QZ_OK);
  Cluster cluster;
  PX_Dispose(&other, 0, &cluster);
  EXPECT_EQ(waitedSize, 0u) << "the image is still held";
  // Must come before the join: the other thread cannot finish while the image is held, and both
  // would wait forever.
  ASSERT_EQ(UnlockImages(held, 1), QZ_OK);
  waiting.join();
  EXPECT_GT(waitedSize, 0u);
  std::string rest(waitedSize, '\0');
  // The size was asked on the other thread and the bytes are fetched on this one, so what is kept
  // between the calls goes with the value and not with the thread.
  EXPECT_EQ(Priv_FlattenImage(&value, reinterpret_cast<uint8_t*>(rest.data()), nullptr), QZ_OK);
  remembered = 2;
}

// A null host array is no array: the palette or the extra bytes are not silently left out.
TEST_F(HostImages, FileExportsRefuseANullHostArray) {
  const test::TempDir folder;
  const std::string path = folder / "image.png";
  const QzHostHandle bytes = Keep(host.NewString(""));
  // The null array is the one wrong argument in each entry. The read passes 1 to ask for the
  // palette, which makes its array necessary.
  const struct {
    const char* source;
    std::function<void(QzErrorCluster*)> call;
  } kExports[] = {
      {"QUOR WriteImageAndOculonInfo",
       [&](QzErrorCluster* e) { PX_WriteImageAndOculonInfo(&value, path.c_str(), nullptr, e); }},
      {"QUOR Write Image and Oculon Info String",
       [&](QzErrorCluster* e) { PX_WriteImageAndOculonInfoString(&value, bytes, nullptr, e); }},
      {"QUOR WriteFile",
       [&](QzErrorCluster* e) { PX_WriteFile2(&value, path.c_str(), "PNG", nullptr, nullptr, e); }},
      {"QUOR ReadImageAndOculonInfo",
       [&](QzErrorCluster* e) { PX_ReadImageAndOculonInfo(&value, path.c_str(), 1, nullptr, e); }},
  };
  for (const auto& e : kExports) {
    Cluster cluster;
    e.call(&cluster);
    EXPECT_EQ(cluster.code, QZ_ERROR_MEMORY) << e.source;
    EXPECT_EQ(cluster.source(), std::string(e.source) + "\n  ");
    Keep(cluster.QzErrorCluster::source);
  }
  EXPECT_TRUE(folder.names().empty());
  // The string target is still empty as well, so the refusal comes before anything is written.
  EXPECT_EQ(Text(bytes), "");

  // Without a palette wanted, a read needs none.
  const QzHostHandle none = Keep(host.NewI32Array({}));
  Cluster written;
  PX_WriteImageAndOculonInfo(&value, path.c_str(), none, &written);
  ASSERT_EQ(written.code, QZ_OK);
  Cluster read;
  PX_ReadImageAndOculonInfo(&value, path.c_str(), 0, nullptr, &read);
  EXPECT_EQ(read.code, QZ_OK);
}

TEST_F(HostImages, ImagesTravelThroughFilesAndHostStrings) {
  const test::TempDir folder;
  const std::string path = folder / "with info.png";
  Cluster cluster;
  PX_WriteCustomData(&value, "key", "value", 5, &cluster);
  const QzHostHandle none = Keep(host.NewI32Array({}));
  PX_WriteImageAndOculonInfo(&value, path.c_str(), none, &cluster);
  ASSERT_EQ(cluster.code, QZ_OK);
  const QzHostHandle file = Keep(host.NewString(""));
  PX_WriteImageAndOculonInfoString(&value, file, none, &cluster);
  ASSERT_EQ(cluster.code, QZ_OK);
  // The string and the file were written from the same image and must agree byte for byte, custom
  // data included.
  EXPECT_EQ(Bytes(file), test::ReadFile(path));

  // Starts at 1 by 1, so the read has to resize it before the pixels can match.
  QzHostImage other = Create(nullptr, QZ_IMAGE_U8, 1, 1);
  PX_ReadImageAndOculonInfo(&other, path.c_str(), 1, Keep(host.NewHandle(4)), &cluster);
  ASSERT_EQ(cluster.code, QZ_OK);
  Image* read = nullptr;
  PX_PXDTToKPImage(&other, &read);
  ExpectSamePixels(read);
  const QzHostHandle text = Keep(host.NewString(""));
  uint32_t size = 0;
  PX_ReadCustomData(&other, "key", text, &size, &cluster);
  EXPECT_EQ(Text(text), "value");

  // By type name, as an independent decoder sees it.
  const std::string plain = folder / "plain.png";
  const uint32_t defaults[] = {0, 7, 7, 7};
  // The type name is accepted with leading blanks and in lower case.
  PX_WriteFile2(&value, plain.c_str(), "  png", none, defaults, &cluster);
  ASSERT_EQ(cluster.code, QZ_OK);
  const cv::Mat written = cv::imread(plain, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(written.type(), CV_8UC1);
  // OpenCV takes the row first, so at(3, 4) is the pixel x = 4, y = 3.
  EXPECT_EQ(written.at<uint8_t>(3, 4), *Pixel(image, 4, 3));

  // Only JPEG streams are read from memory, for their information too. A refusal names the type "xxx",
  // and leaves the image free for others.
  const QzHostHandle png = Keep(host.NewString(test::ReadFile(plain)));
  const QzHostHandle typeName = Keep(host.NewHandle(4));
  uint32_t format = 0, imageType = 9, width = 0, height = 0;
  QzFileCalibration calibration{};
  Cluster unknown;
  Priv_PX_ReadFileStringInfo(png, typeName, &format, &imageType, &width, &height, &calibration, &unknown);
  EXPECT_EQ(unknown.code, QZ_ERROR_UNSUPPORTED_FILE_TYPE);
  EXPECT_EQ(unknown.source(), "QUOR Private\n  ");
  EXPECT_EQ(Text(typeName), "xxx");
  Keep(unknown.QzErrorCluster::source);
  Cluster refused;
  Priv_PX_ReadFileString(&other, png, nullptr, &refused);
  EXPECT_EQ(refused.code, QZ_ERROR_UNSUPPORTED_FILE_TYPE);
  Keep(refused.QzErrorCluster::source);
  // Run from another thread because a lock left behind by the refused read would belong to this
  // one.
  std::thread([&] { EXPECT_EQ(DisposeImage(read), QZ_OK); }).join();
  remembered = 2;
}

TEST_F(HostImages, AJpegStreamInAHostStringReshapesTheImage) {
  std::vector<uint8_t> stream;
  // cv::Mat takes rows before columns, so the stream is 6 pixels wide and 4 high.
  ASSERT_TRUE(cv::imencode(".jpg", cv::Mat(4, 6, CV_8UC1, cv::Scalar(77)), stream));
  const QzHostHandle bytes =
      Keep(host.NewString({reinterpret_cast<const char*>(stream.data()), stream.size()}));
  Cluster cluster;
  // Type and size differ from the stream's on purpose. The read must change both and keep the
  // border of 3.
  PX_ReconstructImage(&value, QZ_IMAGE_RGB32, 2, 2, 3, 0, &cluster);
  Priv_ReadJPEGString(&value, bytes, &cluster);
  ASSERT_EQ(cluster.code, QZ_OK);
  EXPECT_EQ(image->pixelType, QZ_IMAGE_U8);
  EXPECT_EQ(image->width, 6);
  EXPECT_EQ(image->border, 3);
  // JPEG is lossy, so the grey value may be off by one.
  EXPECT_NEAR(*Pixel(image, 5, 3), 77, 1);

  // The stream is cut after 40 bytes. The error must name the read export, as it does for a
  // disposed image.
  const QzHostHandle damaged = Keep(host.NewString({reinterpret_cast<const char*>(stream.data()), 40}));
  Priv_ReadJPEGString(&value, damaged, &cluster);
  EXPECT_EQ(cluster.code, QZ_ERROR_UNABLE_TO_READ_DATA);
  EXPECT_EQ(cluster.source(), "QUOR ReadFile\n  ");
  Keep(cluster.QzErrorCluster::source);
}

TEST_F(HostImages, NamesFindPublicImagesAndAnUnknownNameIsNoFailure) {
  const QzHostHandle name = Keep(host.NewString("found"));
  QzHostImage named = Create(name, QZ_IMAGE_U8, 3, 3);
  QzHostImage other{};
  Cluster cluster;
  Priv_PX_GetImageFromName(name, &other, &cluster);
  ASSERT_EQ(cluster.code, QZ_OK);
  Image* first = nullptr;
  Image* second = nullptr;
  PX_PXDTToKPImage(&named, &first);
  ASSERT_EQ(PX_PXDTToKPImage(&other, &second), QZ_OK);
  // The lookup gives a second value for the same image and does not copy it.
  EXPECT_EQ(first, second);

  QzHostImage untouched{};
  Priv_PX_GetImageFromName(Keep(host.NewString("nobody")), &untouched, &cluster);
  EXPECT_EQ(cluster.code, QZ_OK);
  EXPECT_EQ(untouched.cookie, 0u);
  // Disposing of the named value is enough for both, as they share one session. With the fixture's
  // own that makes two.
  PX_Dispose(&named, 0, &cluster);
  remembered = 2;
}

TEST_F(HostImages, CompressionSettingsGoThroughTheHostWithTheirOwnNames) {
  uint32_t type = 1, quality = 500, flattenType = 1, unique = 1;
  Cluster cluster;
  PX_FlattenImageCompression2(&type, &quality, &flattenType, &unique, 1, &cluster);
  ASSERT_EQ(cluster.code, QZ_OK);
  // Cleared so that the values checked below must come from the stored settings. The argument of 1
  // stores, 0 reads.
  type = quality = flattenType = unique = 0;
  PX_FlattenImageCompression2(&type, &quality, &flattenType, &unique, 0, &cluster);
  EXPECT_EQ(type, 1u);
  EXPECT_EQ(quality, 500u);
  EXPECT_EQ(flattenType, 1u);
  EXPECT_EQ(unique, 1u);

  uint32_t badType = 3;
  Cluster refused;
  PX_FlattenImageCompression(&type, &quality, &badType, 1, &refused);
  EXPECT_EQ(refused.code, QZ_ERROR_INVALID_FLATTEN_TYPE);
  EXPECT_EQ(refused.source(), "QUOR Flatten Image Options\n  ");
  Keep(refused.QzErrorCluster::source);

  int32_t remote = 1;
  // Qualities of 500 and 750 are accepted in this test, and 2000 is beyond the range.
  uint32_t tooFine = 2000;
  Cluster display;
  PX_RPCImageCompression3(&remote, &tooFine, 1, &display);
  EXPECT_EQ(display.code, QZ_ERROR_INVALID_QUALITY);
  EXPECT_EQ(display.source(), "QUOR Remote Display Options\n  ");
  Keep(display.QzErrorCluster::source);
  uint32_t remoteQuality = 0;
  PX_RPCImageCompression2(&remote, &remoteQuality, 0, &cluster);
  EXPECT_EQ(cluster.code, QZ_OK);

  // The settings outlast this test's cluster, so the type, quality and unique name used above are
  // replaced before later tests run.
  type = 0;
  quality = 750;
  flattenType = 0;
  unique = 0;
  PX_FlattenImageCompression2(&type, &quality, &flattenType, &unique, 1, &cluster);
  EXPECT_EQ(cluster.code, QZ_OK);
}

// Exact-size buffers of each kind, read back by an independent decoder (OpenCV gives blue, green, red).
TEST(SaveBuffer, WritesEachKindOfBufferAsItsPixels) {
  const test::TempDir folder;
  const uint8_t grey[6] = {0, 50, 100, 150, 200, 250};
  const uint8_t packed[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  // The same colours as packed, with a fourth byte of 0 after each pixel. One table of expected
  // values thus serves both layouts.
  const uint8_t quads[24] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0, 13, 14, 15, 0, 16, 17, 18, 0};
  // Format 17 is accepted here with 8, 24 and 32 bits, and the mixed case in grey.PnG shows that
  // the extension is matched without regard to case.
  const struct {
    const char* name;
    const void* pixels;
    uint32_t bits;
    int32_t format;
  } kCases[] = {
      {"grey.PnG", grey, 8, 17},        {"packed.png", packed, 24, 13}, {"packed4.png", packed, 24, 4},
      {"packed17.png", packed, 24, 17}, {"quads.png", quads, 32, 0},    {"quads17.png", quads, 32, 17},
  };
  for (const auto& c : kCases) {
    const std::string path = folder / c.name;
    ASSERT_EQ(Gen_SaveBuffer(path.c_str(), c.pixels, c.bits, c.format, 3, 2), QZ_OK) << c.name;
    const cv::Mat read = cv::imread(path, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(read.cols, 3) << c.name;
    ASSERT_EQ(read.rows, 2) << c.name;
    for (int i = 0; i < 6; ++i) {
      if (c.bits == 8) {
        EXPECT_EQ(read.at<uint8_t>(i / 3, i % 3), grey[i]) << c.name << " pixel " << i;
      } else {
        // The decoder may return three or four channels, so the step uses its count and three
        // bytes are compared. For i = 4 that is row 1, column 1, with the bytes 13, 14, 15.
        const auto* bgr = read.ptr<uint8_t>(i / 3) + (i % 3) * read.channels();
        EXPECT_EQ(std::vector<uint8_t>(bgr, bgr + 3),
                  std::vector<uint8_t>(packed + 3 * i, packed + 3 * i + 3))
            << c.name << " pixel " << i;
      }
    }
  }
  // Starts at 1 so that the 0 must have been read. After saving, the calling thread is on core 0.
  uint32_t core = 1;
  GetThreadCore(&core);
  EXPECT_EQ(core, 0u);
}

// Grey in a TIFF file says "zero is black" and keeps its samples, so it is no negative of the other formats.
TEST(SaveBuffer, GreyTiffIsTaggedZeroIsBlack) {
  const test::TempDir folder;
  const uint8_t grey[6] = {0, 50, 100, 150, 200, 250};
  const std::string path = folder / "grey.tif";
  ASSERT_EQ(Gen_SaveBuffer(path.c_str(), grey, 8, 17, 3, 2), QZ_OK);
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  // Starts at a value that is not the expected tag, so a lookup that writes nothing is noticed.
  uint16_t photometric = 99;
  EXPECT_EQ(TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric), 1);
  EXPECT_EQ(photometric, PHOTOMETRIC_MINISBLACK);
  // The row buffer takes its length from the file, which may be more than the three samples
  // compared below.
  std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tiff)));
  for (uint32_t y = 0; y < 2; ++y) {
    ASSERT_EQ(TIFFReadScanline(tiff, row.data(), y, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.begin() + 3),
              std::vector<uint8_t>(grey + 3 * y, grey + 3 * y + 3))
        << "row " << y;
  }
  TIFFClose(tiff);
}

TEST(SaveBuffer, RefusesWhatItCannotWrite) {
  const test::TempDir folder;
  const std::string png = folder / "a.png";
  const std::string gif = folder / "a.gif";
  const std::string unreachable = folder / "missing/a.bmp";
  // A 2 by 2 image needs at most 16 bytes even at 32 bits, so the buffer is large enough for each
  // case and the refusals are about the other arguments.
  const uint8_t pixels[64] = {};
  const struct {
    const char* path;
    const void* pixels;
    uint32_t bits;
    int32_t format;
    int32_t expected;
  } kCases[] = {
      {nullptr, pixels, 8, 17, QZ_BUFFER_NO_PATH},
      {png.c_str(), nullptr, 8, 17, QZ_BUFFER_NO_PIXELS},
      {"no stop", pixels, 8, 17, QZ_BUFFER_UNKNOWN_EXTENSION},
      {gif.c_str(), pixels, 8, 17, QZ_BUFFER_UNKNOWN_EXTENSION},
      {png.c_str(), pixels, 32, 13, QZ_BUFFER_UNSUPPORTED_DEPTH},
      {png.c_str(), pixels, 4, 17, QZ_BUFFER_UNSUPPORTED_DEPTH},
      {png.c_str(), pixels, 16, 0, QZ_BUFFER_UNSUPPORTED_DEPTH},
      {png.c_str(), pixels, 8, 4, QZ_BUFFER_UNSUPPORTED_DEPTH},  // would be read as 4 bytes a pixel
      {png.c_str(), pixels, 16, 4, QZ_BUFFER_UNSUPPORTED_DEPTH},
      {unreachable.c_str(), pixels, 8, 17, QZ_BUFFER_WRITE_FAILED},
  };
  for (const auto& c : kCases) {
    // A null path is printed as empty text, since streaming a null character pointer is undefined.
    EXPECT_EQ(Gen_SaveBuffer(c.path, c.pixels, c.bits, c.format, 2, 2), c.expected) << (c.path ? c.path : "");
  }
  // No refusal may leave a file behind, not even an empty one.
  EXPECT_TRUE(folder.names().empty());
}

}  // namespace
}  // namespace qz::testing
