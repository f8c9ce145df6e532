// Remote image records, each in a heap block of exactly its version's extent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <thread>

#include <unistd.h>

#include "serial/serial_support.h"
#include "support/images.h"

namespace {

using qz::test::AsMat;
using qz::test::AsMatWithBorder;
using qz::test::SamePixels;
using qz::test::TestImage;

constexpr int32_t kVersions[] = {64, 68, 88, 92, 96, 104, 1000};

// The number of bytes a record of each version may occupy. Every version without a case gets 152,
// so a new entry in `kVersions` with another extent needs its own case here.
size_t Extent(int32_t version) {
  switch (version) {
    case 64:
      return 80;
    case 68:
      return 84;
    case 88:
      return 116;
    case 92:
      return 120;
    case 96:
      return 124;
    case 104:
      return 136;
    default:
      return 152;
  }
}

// A record of one version in a block of its own extent, which the sanitizer guards.
class Record {
 public:
  // The block is often smaller than the C++ type, so only fields that lie within the version's
  // extent may be touched through the pointer. The 0xCD filling keeps fields that the
  // initialisation missed from passing as zero.
  explicit Record(int32_t version)
      : version_(version), record_(static_cast<RemoteImageRecord*>(std::malloc(Extent(version)))) {
    std::memset(record_, 0xCD, Extent(version));
    rpcInitImage2(record_, version);
  }
  // The record's contents are released before the block that holds their pointers. Pass a `Record`
  // by reference: a copy would hold the same block and free it again.
  ~Record() {
    rpcDisposeImageBytes2(record_, 0, version_);
    std::free(record_);
  }
  RemoteImageRecord* operator->() const { return record_; }
  operator RemoteImageRecord*() const { return record_; }
  int32_t version() const { return version_; }

  // Fills the record with the explicit settings given here, so the result does not hang on stored
  // defaults. The final two arguments stay 0; a test that needs another value calls the function
  // itself.
  int32_t From(const Image* image, int32_t compression = 0, uint32_t flattenType = 0,
               uint32_t quality = 750) {
    return RpcConvertToRPCImage4(record_, image, version_, QZ_SETTINGS_EXPLICIT, compression, flattenType,
                                 quality, 0, 0);
  }
  // `image` works both ways: an image passed in is refilled, and with a null pointer the call
  // supplies one.
  int32_t Into(Image** image, const char* name = nullptr) const {
    return RpcConvertToKPImage3(image, record_, version_, name);
  }

 private:
  int32_t version_;
  RemoteImageRecord* record_;
};

// Decides both which sources get a depth and which results must show it, so the two sides of the
// round trip cannot drift apart.
bool CarriesBitDepth(ImageType type) {
  return type == QZ_IMAGE_I16 || type == QZ_IMAGE_U16 || type == QZ_IMAGE_RGBU64;
}

TEST(RemoteRecord, RoundTripsEveryTypeCompressionAndVersion) {
  for (const ImageType type : {QZ_IMAGE_U8, QZ_IMAGE_I16, QZ_IMAGE_SGL, QZ_IMAGE_COMPLEX, QZ_IMAGE_RGB32,
                               QZ_IMAGE_HSL32, QZ_IMAGE_RGBU64, QZ_IMAGE_U16}) {
    const TestImage source(type, 19, 7, 2, 5);
    if (CarriesBitDepth(type)) {
      ASSERT_EQ(SetBitDepth(source, 12), QZ_OK);
    }
    for (const int32_t compression : {0, 1, 2}) {
      for (const int32_t version : kVersions) {
        SCOPED_TRACE(testing::Message()
                     << "type " << type << " compression " << compression << " version " << version);
        Record record(version);
        ASSERT_EQ(record.From(source, compression), QZ_OK);
        // Differs from the 19 x 7 source in size and border, so stale contents cannot pass for a
        // converted image.
        const TestImage destination(QZ_IMAGE_RGB32, 3, 3, 1);
        Image* rebuilt = destination;
        ASSERT_EQ(record.Into(&rebuilt), QZ_OK);
        ASSERT_EQ(rebuilt, destination.get());
        ASSERT_EQ(rebuilt->width, 19);
        ASSERT_EQ(rebuilt->height, 7);
        const bool colour = type == QZ_IMAGE_RGB32 || type == QZ_IMAGE_HSL32 || type == QZ_IMAGE_RGBU64;
        // Only uncompressed pixels travel exactly and with their border. The bit depth needs a
        // version of 68 or more: a U16 source set to 12 comes back with 0 from version 64.
        if (compression == 0) {
          EXPECT_TRUE(SamePixels(AsMatWithBorder(rebuilt), AsMatWithBorder(source)));
          uint32_t depth = 0;
          GetBitDepth(rebuilt, &depth);
          EXPECT_EQ(depth, CarriesBitDepth(type) && version >= 68 ? 12u : 0u);
        } else if (compression == 1) {
          // JPEG loses detail, so the type is checked and not the pixels: colour sources return as
          // RGB32 and the others, such as I16 or SGL, as U8.
          EXPECT_EQ(rebuilt->pixelType, colour ? QZ_IMAGE_RGB32 : QZ_IMAGE_U8);
          // The border, which does not travel, is cleared.
          EXPECT_EQ(cv::countNonZero(AsMatWithBorder(rebuilt).row(0).reshape(1)), 0);
        } else {
          // Row 0 of the matrix with border is the topmost border line. `reshape(1)` splits pixels
          // into single channels, which `countNonZero` requires.
          EXPECT_EQ(cv::countNonZero(AsMatWithBorder(rebuilt).row(0).reshape(1)), 0);
          EXPECT_EQ(rebuilt->pixelType, QZ_IMAGE_U8);
          for (uint8_t value : qz::test::PixelValues<uint8_t>(rebuilt))
            ASSERT_TRUE(value == 0 || value == 255);
          // For U8 the exact picture can be predicted: OpenCV's comparison gives 255 where the
          // source is not 0. For other types the test only asks for values of 0 and 255.
          if (type == QZ_IMAGE_U8) {
            const cv::Mat expected = (AsMat(source) != 0);
            EXPECT_TRUE(SamePixels(AsMat(rebuilt), expected));
          }
        }
      }
    }
  }
}

TEST(RemoteRecord, EmptyImageHasNoPixelData) {
  const TestImage source(QZ_IMAGE_U16, 0, 0);
  Record record(1000);
  // Asks for JPEG although there is nothing to compress. The type checked at the end stays U16,
  // whereas a compressed U16 image with pixels would come back as U8.
  ASSERT_EQ(record.From(source, 1), QZ_OK);
  EXPECT_EQ(record->pixelDataSize, 0u);
  EXPECT_EQ(record->pixelData, nullptr);
  const TestImage destination(QZ_IMAGE_U8, 4, 4);
  Image* rebuilt = destination;
  ASSERT_EQ(record.Into(&rebuilt), QZ_OK);
  EXPECT_EQ(rebuilt->width, 0);
  EXPECT_EQ(rebuilt->pixelType, QZ_IMAGE_U16);
}

TEST(RemoteRecord, NamesRemoteImagesByAddressMachineAndProcess) {
  Record record(1000);
  record->pixelType = QZ_IMAGE_U8;
  record->sourceImageAddress = 0x1234;
  record->machineId = 0x5E4D3C2B1A00;  // 00-1A-2B-3C-4D-5E
  record->processId = 0x42;
  record->uniqueName = 1;
  // Starts at null, so the conversion has to supply an image and name it from the record; the test
  // then disposes of it.
  Image* image = nullptr;
  ASSERT_EQ(record.Into(&image), QZ_OK);
  const char* name = nullptr;
  GetImageName(image, &name);
  EXPECT_STREQ(name, "remote image 0000000000001234 @ 00-1A-2B-3C-4D-5E pid 00000042");
  DisposeImage(image);

  // Without a unique name the same record finds the same image again; the legacy word serves older records.
  Record old(92);
  old->pixelType = QZ_IMAGE_U8;
  // The 32-bit word is extended with its sign, so 0xFFFFFFF0 appears in the name as
  // FFFFFFFFFFFFFFF0.
  old->legacyAddress = 0xFFFFFFF0;
  Image* first = nullptr;
  Image* second = nullptr;
  ASSERT_EQ(old.Into(&first), QZ_OK);
  ASSERT_EQ(old.Into(&second), QZ_OK);
  EXPECT_EQ(first, second);
  GetImageName(first, &name);
  EXPECT_STREQ(name, "remote image FFFFFFFFFFFFFFF0");
  // Both pointers are the same image, so it is disposed of once.
  DisposeImage(first);
}

TEST(RemoteRecord, UniqueNameLeavesOutAProcessIdOfZero) {
  // Room for the longest name: 13 characters of "remote image ", 16 digits, 3 for " @ ", 17 for
  // the machine and 13 for the process id make 62, plus the terminator. Without the process id 49
  // remain, the value returned below.
  char name[63];
  EXPECT_EQ(GetProcessUniqueName(name, 0xABCDEF0123456789, 0x0605040302F1, 0), 49);
  EXPECT_STREQ(name, "remote image ABCDEF0123456789 @ F1-02-03-04-05-06");
  uint64_t machine = 0, again = 0;
  uint32_t pid = 0;
  EXPECT_EQ(GetProcessUniqueInfo(&machine, &pid), static_cast<uint32_t>(getpid()));
  EXPECT_EQ(pid, static_cast<uint32_t>(getpid()));
  // The process id may be left out with a null pointer, and the machine id must be the same on
  // each call, since names of remote images are built from it.
  GetProcessUniqueInfo(&again, nullptr);
  EXPECT_EQ(again, machine);
  EXPECT_NE(machine, 0u);
}

// Uncompressed, a record of an image points into it: converting it back into that image copies nothing.
TEST(RemoteRecord, RecordOfTheDestinationItself) {
  const TestImage image(QZ_IMAGE_SGL, 9, 4, 2, 8);
  const TestImage original(QZ_IMAGE_SGL, 9, 4, 2, 8);
  Record record(1000);
  ASSERT_EQ(record.From(image), QZ_OK);
  Image* target = image;
  // Source and destination share one buffer here. Clearing or reallocating the destination before
  // reading the record would destroy the pixels, which the comparison with `original` would show.
  ASSERT_EQ(record.Into(&target), QZ_OK);
  EXPECT_TRUE(SamePixels(AsMatWithBorder(image), AsMatWithBorder(original)));
}

TEST(RemoteRecord, PrivateNamedImageIsHeldOnceAndReleased) {
  const TestImage source(QZ_IMAGE_U8, 6, 2);
  Record record(1000);
  // Called directly because `From` fixes the last argument at 0 and this test needs 1; the image
  // is then found by `FindPrivateImageByName`.
  ASSERT_EQ(RpcConvertToRPCImage4(record, source, 1000, QZ_SETTINGS_EXPLICIT, 0, 0, 0, 0, 1), QZ_OK);
  Image* first = nullptr;
  Image* second = nullptr;
  ASSERT_EQ(record.Into(&first, "remote private"), QZ_OK);
  ASSERT_EQ(record.Into(&second, "remote private"), QZ_OK);
  EXPECT_EQ(first, second);
  EXPECT_EQ(FindPrivateImageByName("remote private"), first);
  // Another thread can take it: nothing stays held.
  auto locked = std::async(std::launch::async, [&] {
    // The lock is tried from a second thread because a lock still held by the converting thread
    // might not stop that thread itself. The wait of ten seconds turns a lock that was left behind
    // into a failure.
    const uint32_t exclusive = 1;
    const int32_t status = LockImage(&first, &exclusive, 1);
    UnlockImage(&first, &exclusive, 1);
    return status;
  });
  ASSERT_EQ(locked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(locked.get(), QZ_OK);
  DisposeImage(first);
}

TEST(RemoteRecord, ByReferenceOnlyInTheWritingProcess) {
  const TestImage source(QZ_IMAGE_U8, 6, 2);
  const TestImage destination(QZ_IMAGE_U8, 1, 1);
  int notAnImage = 0;
  for (const int32_t version : {88, 1000}) {
    SCOPED_TRACE(version);
    Record record(version);
    ASSERT_EQ(record.From(source, 0, QZ_FLATTEN_BY_REFERENCE), QZ_OK);
    EXPECT_EQ(record->pixelDataSize, 0u);
    Image* found = nullptr;
    ASSERT_EQ(record.Into(&found), QZ_OK);
    EXPECT_EQ(found, source.get());

    // The third row uses the true address but a changed process id. Only version 1000 is tested
    // with that change and must refuse; for version 88 nothing is altered, so the image is found.
    const struct {
      void* address;
      uint32_t processChange;
      int32_t status;
    } forgeries[] = {
        {&notAnImage, 0, QZ_ERROR_NOT_AN_IMAGE},
        {nullptr, 0, QZ_ERROR_INITIALIZATION},
        {source.get(), version == 1000 ? 1u : 0u, version == 1000 ? QZ_ERROR_NOT_AN_IMAGE : QZ_OK},
    };
    for (const auto& [address, processChange, status] : forgeries) {
      Record forged(version);
      ASSERT_EQ(forged.From(source, 0, QZ_FLATTEN_BY_REFERENCE), QZ_OK);
      forged->imageAddress = address;
      // The process id is touched in the version 1000 record alone, as the smaller block of
      // version 88 has a shorter extent.
      if (version == 1000) forged->processId += processChange;
      Image* target = destination;
      EXPECT_EQ(forged.Into(&target), status);
      // On success `target` becomes the source image, so it can only be compared with the
      // destination after a refusal. The destination itself keeps its width in either case.
      if (status != QZ_OK) {
        EXPECT_EQ(target, destination.get());
      }
      EXPECT_EQ(destination->width, 1);
    }
  }
  // Records without a flatten-type field carry the pixels instead.
  for (const int32_t version : {64, 68}) {
    Record record(version);
    ASSERT_EQ(record.From(source, 0, QZ_FLATTEN_BY_REFERENCE), QZ_OK);
    EXPECT_NE(record->pixelDataSize, 0u);
  }
}

TEST(RemoteRecord, ExplicitSettingsAreCheckedInOrderAndTheQualityRestored) {
  const TestImage source(QZ_IMAGE_U8, 64, 64, 0, 9);
  Record record(1000);
  // Quality 1001, flatten type 3 and compression 9 are all invalid, and each of the next calls
  // mends one of them. The statuses therefore show the order of the checks: quality, flatten type,
  // compression.
  EXPECT_EQ(RpcConvertToRPCImage4(record, source, 1000, QZ_SETTINGS_EXPLICIT, 9, 3, 1001, 0, 0),
            QZ_ERROR_INVALID_QUALITY);
  EXPECT_EQ(RpcConvertToRPCImage4(record, source, 1000, QZ_SETTINGS_EXPLICIT, 9, 3, 1000, 0, 0),
            QZ_ERROR_INVALID_FLATTEN_TYPE);
  EXPECT_EQ(RpcConvertToRPCImage4(record, source, 1000, QZ_SETTINGS_EXPLICIT, 9, 0, 1000, 0, 0),
            QZ_ERROR_INVALID_COMPRESSION_TYPE);
  EXPECT_EQ(RpcConvertToRPCImage4(record, source, 1000, static_cast<QzSettingsSource>(3), 0, 0, 0, 0, 0),
            QZ_ERROR_SYSTEM);

  // Stores 600 as the quality for TurboJPEG. The explicit 100 and 1000 below must affect their own
  // call only, and the later query has to find 600 again.
  int32_t type = QZ_COMPRESSION_TURBOJPEG;
  uint32_t quality = 600;
  ASSERT_EQ(FlattenImageCompression(&type, nullptr, &quality, 1), QZ_OK);
  ASSERT_EQ(record.From(source, 1, 0, 100), QZ_OK);
  const uint32_t small = record->pixelDataSize;
  // The record is emptied before it is filled again, so that the first compressed block is not
  // lost when its pointer is overwritten.
  rpcDisposeImageBytes2(record, 0, 1000);
  ASSERT_EQ(record.From(source, 1, 0, 1000), QZ_OK);
  EXPECT_LT(small, record->pixelDataSize);
  // Set to 0 so that the 600 checked below must come from the query and not from the earlier
  // assignment.
  quality = 0;
  ASSERT_EQ(FlattenImageCompression(&type, nullptr, &quality, 0), QZ_OK);
  EXPECT_EQ(quality, 600u);
  // The remaining calls set 750 for both compression types and end on QZ_COMPRESSION_NONE, so that
  // the 600 does not reach other tests through the shared settings.
  type = QZ_COMPRESSION_NONE;
  quality = 750;
  ASSERT_EQ(FlattenImageCompression(&type, nullptr, &quality, 1), QZ_OK);
  type = QZ_COMPRESSION_TURBOJPEG;
  ASSERT_EQ(FlattenImageCompression(&type, nullptr, &quality, 1), QZ_OK);
  type = QZ_COMPRESSION_NONE;
  ASSERT_EQ(FlattenImageCompression(&type, nullptr, nullptr, 1), QZ_OK);
}

TEST(RemoteRecord, FailedCompressionLeavesAClearedRecord) {
  // One pixel wider than the 65500 that the JPEG library accepts, so compression fails after the
  // record has been prepared.
  const TestImage wide(QZ_IMAGE_U8, 65501, 1);
  Record record(1000);
  EXPECT_EQ(record.From(wide, 1), QZ_ERROR_UNABLE_TO_WRITE_DATA);
  const auto* bytes = reinterpret_cast<const uint8_t*>(static_cast<RemoteImageRecord*>(record));
  // Checks the full 152 bytes of version 1000: no field or pointer of the half-filled record may
  // be left for a later release to act on.
  EXPECT_TRUE(std::all_of(bytes, bytes + 152, [](uint8_t b) { return b == 0; }));
}

TEST(RemoteRecord, RecordsThatDoNotFitAreRefused) {
  const TestImage source(QZ_IMAGE_U8, 16, 8, 0, 4);
  Record jpeg(1000);
  ASSERT_EQ(jpeg.From(source, 1), QZ_OK);
  Record bin(1000);
  ASSERT_EQ(bin.From(source, 2), QZ_OK);
  Record plain(1000);
  ASSERT_EQ(plain.From(source, 0), QZ_OK);
  // Each row borrows one of three records made from the same 16 x 8 image and damages a copy of
  // it, so the rows do not influence one another. The JPEG cut by 20 bytes is refused here,
  // whereas `Priv_ReadJPEGString_C` accepts a stream cut inside its scan.
  const struct {
    const char* what;
    const Record& record;
    void (*change)(RemoteImageRecord&);
    int32_t status;
  } cases[] = {
      {"JPEG of another size", jpeg, [](RemoteImageRecord& r) { r.width = 15; },
       QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE},
      {"JPEG cut short", jpeg, [](RemoteImageRecord& r) { r.pixelDataSize -= 20; },
       QZ_ERROR_UNABLE_TO_READ_DATA},
      {"JPEG as I16", jpeg, [](RemoteImageRecord& r) { r.pixelType = QZ_IMAGE_I16; },
       QZ_ERROR_INVALID_IMAGE_TYPE},
      {"BIN cut short", bin, [](RemoteImageRecord& r) { r.pixelDataSize -= 1; },
       QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE},
      {"no pixel data", plain, [](RemoteImageRecord& r) { r.pixelDataSize = 0; },
       QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE},
      {"unknown compression", plain, [](RemoteImageRecord& r) { r.compressionType = 3; },
       QZ_ERROR_INVALID_COMPRESSION_TYPE},
      {"negative height", plain, [](RemoteImageRecord& r) { r.height = -1; },
       QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE},
      {"pixel type 8", plain, [](RemoteImageRecord& r) { r.pixelType = 8; }, QZ_ERROR_INVALID_IMAGE_TYPE},
      {"unsupported bit depth", plain,
       [](RemoteImageRecord& r) {
         // Keeps the pixel data the right size so that only the depth is wrong: with lines of L
         // pixels, 8 lines of one-byte pixels and 4 lines of two-byte pixels both take 8 * L
         // bytes.
         r.pixelType = QZ_IMAGE_I16;
         r.width = 8;
         r.height = 4;
         r.bitDepth = 99;
       },
       QZ_ERROR_UNSUPPORTED_BIT_DEPTH},
  };
  for (const auto& [what, record, change, status] : cases) {
    SCOPED_TRACE(what);
    // The copy shares its pixel pointer with the record and must not be disposed of. Copying the
    // whole type is possible because all three records have version 1000 and so the largest
    // extent.
    RemoteImageRecord copy = *record;
    change(copy);
    const TestImage destination(QZ_IMAGE_RGB32, 5, 5, 1, 2);
    const TestImage original(QZ_IMAGE_RGB32, 5, 5, 1, 2);
    Image* target = destination;
    EXPECT_EQ(RpcConvertToKPImage3(&target, &copy, 1000, nullptr), status);
    EXPECT_EQ(target, destination.get());
    // Damage found while decoding, and the bit depth, come after the reshape.
    if (status != QZ_ERROR_UNSUPPORTED_BIT_DEPTH && status != QZ_ERROR_UNABLE_TO_READ_DATA) {
      EXPECT_TRUE(SamePixels(AsMatWithBorder(destination), AsMatWithBorder(original)));
    }
  }
}

// Flatten type 1 carries the extra information without the pixels a second time.
TEST(RemoteRecord, PropertyBlobCarriesCustomData) {
  const TestImage source(QZ_IMAGE_U16, 6, 4, 1, 3);
  ASSERT_EQ(WriteCustomData(source, "key", "value", 5), QZ_OK);
  for (const int32_t compression : {0, 1, 2}) {
    for (const int32_t version : {88, 1000}) {
      SCOPED_TRACE(testing::Message() << compression << " " << version);
      Record record(version);
      ASSERT_EQ(record.From(source, compression, QZ_FLATTEN_WITH_INFO), QZ_OK);
      EXPECT_GT(record->propertyBlobSize, 0u);
      // The pixels with their border take at least 8 * 6 * 2 = 96 bytes, and key and value add 8,
      // so a blob below 100 cannot contain them as well.
      EXPECT_LT(record->propertyBlobSize, 100u);
      const TestImage destination(QZ_IMAGE_U8, 2, 2);
      Image* target = destination;
      ASSERT_EQ(record.Into(&target), QZ_OK);
      void* data = nullptr;
      uint32_t size = 0;
      ASSERT_EQ(ReadCustomData(destination, "key", &data, &size), QZ_OK);
      EXPECT_EQ(std::string(static_cast<const char*>(data), size), "value");
      // The data read belongs to the caller, who has to release it.
      DisposeMemory(data);
    }
  }
}

TEST(RemoteRecord, DisposingFreesWhatTheRecordOwns) {
  const TestImage source(QZ_IMAGE_U8, 6, 2);
  Record record(104);
  ASSERT_EQ(record.From(source), QZ_OK);
  // The pixels are the image's, and stay.
  rpcDisposeImageBytes2(record, 0, 104);
  EXPECT_EQ(record->pixelData, nullptr);
  ASSERT_EQ(record.From(source), QZ_OK);
  // Replaces the borrowed pointer with a block of the record's own. With 1 the next call has to
  // free it, which a leak check can confirm.
  record->pixelData = std::malloc(record->pixelDataSize);
  rpcDisposeImageBytes2(record, 1, 104);
  EXPECT_EQ(record->pixelData, nullptr);
}

}  // namespace
