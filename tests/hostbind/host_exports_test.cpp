#include <functional>
#include <vector>

#include "host_support.h"

namespace qz::testing {
namespace {

class HostExports : public HostImageTest {
 protected:
  // A host array of i32: the rectangle argument.
  QzHostHandle Rectangle(const std::vector<int32_t>& values) { return Keep(host.NewI32Array(values)); }
};

// Every export with its display name: an incoming failure leaves all alone, a disposed value is no image.
TEST_F(HostExports, RespectAnIncomingFailureAndReportADisposedImageByName) {
  uint32_t u = 0, w = 0, h = 0;
  int32_t i = 0;
  float f = 0;
  void* address = nullptr;
  QzHostHandle string = Keep(host.NewString(""));
  QzHostHandle array = Keep(host.NewHandle(8));
  const struct {
    const char* source;
    std::function<void(QzHostImage*, QzErrorCluster*)> call;
  } kExports[] = {
      {"QUOR Get Image Size", [&](QzHostImage* v, QzErrorCluster* e) { PX_GetImageSize(v, &w, &h, e); }},
      {"QUOR Set Image Size", [&](QzHostImage* v, QzErrorCluster* e) { PX_SetImageSize(v, 9, 9, e); }},
      {"QUOR Get Image Info",
       [&](QzHostImage* v, QzErrorCluster* e) { PX_GetImageInfo2(v, &u, &w, &h, &u, &f, &f, &string, e); }},
      {"QUOR Get Image Pixel Pointer",
       [&](QzHostImage* v, QzErrorCluster* e) {
         PX_GetImagePixelPtr_v2(v, &address, 0, 0, 0, &u, &u, &u, &i, e);
       }},
      {"QUOR Image Bit Depth", [&](QzHostImage* v, QzErrorCluster* e) { PX_ImageBitDepth2(v, 1, &u, e); }},
      {"QUOR Reconstruct",
       [&](QzHostImage* v, QzErrorCluster* e) { PX_ReconstructImage(v, 0, 9, 9, 0, 0, e); }},
      {"QUOR Image To Array",
       [&](QzHostImage* v, QzErrorCluster* e) { PX_ImageToArray(v, nullptr, array, array, array, e); }},
      {"QUOR ColorImageToArray",
       [&](QzHostImage* v, QzErrorCluster* e) { PX_ColorImageToArray_v2(v, nullptr, array, array, e); }},
      {"QUOR Write Custom Data",
       [&](QzHostImage* v, QzErrorCluster* e) { PX_WriteCustomData(v, "key", "x", 1, e); }},
      {"QUOR Read Custom Data",
       [&](QzHostImage* v, QzErrorCluster* e) { PX_ReadCustomData(v, "key", string, &u, e); }},
      {"QUOR Enumerate Custom Keys",
       [&](QzHostImage* v, QzErrorCluster* e) { PX_EnumerateCustomKeys(v, array, &u, e); }},
      {"QUOR Dispose", [&](QzHostImage* v, QzErrorCluster* e) { PX_Dispose(v, 0, e); }},
  };

  for (const auto& e : kExports) {
    Cluster failed;
    failed.status = 1;
    failed.code = QZ_ERROR_MEMORY;
    e.call(&value, &failed);
    EXPECT_EQ(failed.code, QZ_ERROR_MEMORY) << e.source;
    EXPECT_EQ(failed.QzErrorCluster::source, nullptr) << e.source;
  }
  EXPECT_EQ(IsImage(image), 0) << "disposal runs whatever the cluster says";

  for (const auto& e : kExports) {
    Cluster cluster;
    e.call(&value, &cluster);
    const bool isDisposal = std::string_view(e.source) == "QUOR Dispose";
    EXPECT_EQ(cluster.code, isDisposal ? QZ_OK : QZ_ERROR_NOT_AN_IMAGE) << e.source;
    if (!isDisposal) {
      EXPECT_EQ(cluster.source(), std::string(e.source) + "\n  ");
    }
    if (cluster.QzErrorCluster::source) host.Dispose(cluster.QzErrorCluster::source);
  }
}

TEST_F(HostExports, CopyPixelsIntoTheArrayOfTheImagesType) {
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      void* pixel = nullptr;
      GetImagePixel(image, x, y, &pixel);
      *static_cast<uint8_t*>(pixel) = static_cast<uint8_t>(10 * y + x);
    }
  }
  const QzHostHandle u8 = Keep(host.NewHandle(8));
  const QzHostHandle other = Keep(host.NewHandle(8));
  Cluster cluster;
  PX_ImageToArray(&value, Rectangle({1, 2}), u8, other, other, &cluster);
  ASSERT_EQ(cluster.code, QZ_OK);
  EXPECT_EQ(CountOf<int32_t>(u8), 2);
  int32_t columns = 0;
  std::memcpy(&columns, *u8 + 4, 4);
  EXPECT_EQ(columns, 4);
  EXPECT_EQ(std::vector<uint8_t>(*u8 + 8, *u8 + 16), (std::vector<uint8_t>{21, 22, 23, 24, 31, 32, 33, 34}));

  Cluster refused;
  PX_ReconstructImage(&value, QZ_IMAGE_U16, 3, 3, 0, 0, &cluster);
  PX_ImageToArray(&value, nullptr, u8, other, other, &refused);
  EXPECT_EQ(refused.code, QZ_ERROR_INVALID_IMAGE_TYPE);
  EXPECT_EQ(refused.source(), "QUOR Image To Array\n  ");
  host.Dispose(refused.QzErrorCluster::source);

  const QzHostHandle u16 = Keep(host.NewHandle(8));
  Cluster accepted;
  PX_ImageToArray_v2(&value, Rectangle({}), u8, u16, other, other, &accepted);
  EXPECT_EQ(accepted.code, QZ_OK);
  EXPECT_EQ(CountOf<int32_t>(u16), 3);
  EXPECT_EQ(host.SizeOf(u16), 8u + 18);
}

TEST_F(HostExports, TimeBoundedFormsOnlySayTheyAreGone) {
  Cluster cluster;
  PX_ImageToArray_Bounded(nullptr, nullptr, nullptr, nullptr, nullptr, &cluster);
  EXPECT_EQ(cluster.code, QZ_ERROR_TIME_BOUNDED_EXECUTION_UNSUPPORTED);
  EXPECT_EQ(cluster.source(), "QUOR Image To Array\n  ");
  host.Dispose(cluster.QzErrorCluster::source);
}

TEST_F(HostExports, PixelPointersStayInsideTheImageUnlessOnlyTheLayoutIsAsked) {
  void* address = nullptr;
  uint32_t border = 0, lineWidth = 0, bytes = 0;
  int32_t count = 0;
  Cluster outside;
  PX_GetImagePixelPtr_v2(&value, &address, 5, 0, 0, &border, &lineWidth, &bytes, &count, &outside);
  EXPECT_EQ(outside.code, QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE);
  EXPECT_EQ(address, nullptr);
  host.Dispose(outside.QzErrorCluster::source);

  Cluster layout;
  PX_GetImagePixelPtr_v2(&value, &address, 5, 1, 1, &border, &lineWidth, &bytes, &count, &layout);
  EXPECT_EQ(layout.code, QZ_OK);
  EXPECT_EQ(address, nullptr);
  EXPECT_EQ(border, 2u);
  EXPECT_EQ(bytes, 1u);
  EXPECT_EQ(lineWidth, static_cast<uint32_t>(image->lineWidth));
  EXPECT_EQ(count, 3 * image->lineWidth - 5);

  Cluster inside;
  PX_GetImagePixelPtr_v2(&value, &address, -1, 2, 0, &border, &lineWidth, &bytes, &count, &inside);
  void* expected = nullptr;
  GetImagePixel(image, -1, 2, &expected);
  EXPECT_EQ(address, expected);
}

TEST_F(HostExports, CustomDataTravelsThroughHostStringsAndArrays) {
  Cluster cluster;
  PX_WriteCustomData(&value, "b", "second", 6, &cluster);
  PX_WriteCustomData(&value, "a", "first", 5, &cluster);
  const QzHostHandle bytes = Keep(host.NewString(""));
  uint32_t size = 0;
  PX_ReadCustomData(&value, "b", bytes, &size, &cluster);
  EXPECT_EQ(Text(bytes), "second");
  EXPECT_EQ(size, 6u);

  // The host's array of strings, with one string of its own and one to drop.
  const QzHostHandle keys = Keep(host.NewHandle(8 + 3 * 8));
  const int32_t three = 3;
  std::memcpy(*keys, &three, 4);
  const QzHostHandle elements[3] = {host.NewString("old"), nullptr, host.NewString("dropped")};
  std::memcpy(*keys + 8, elements, sizeof elements);
  uint32_t count = 0;
  PX_EnumerateCustomKeys(&value, keys, &count, &cluster);
  ASSERT_EQ(cluster.code, QZ_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(CountOf<int32_t>(keys), 2);
  QzHostHandle written[2];
  std::memcpy(written, *keys + 8, sizeof written);
  EXPECT_EQ(written[0], elements[0]) << "the host's own handle is reused";
  EXPECT_EQ(Text(written[0]), "a");
  EXPECT_EQ(Text(written[1]), "b");
  Keep(written[0]);
  Keep(written[1]);

  PX_RemoveCustomData(&value, "a", &cluster);
  PX_ReadCustomData(&value, "a", bytes, &size, &cluster);
  EXPECT_EQ(cluster.code, QZ_ERROR_KEY_NOT_FOUND);
  Keep(cluster.QzErrorCluster::source);
}

TEST_F(HostExports, KeysThatTheHostCannotTakeLeaveAnEmptyArray) {
  Cluster cluster;
  for (const char* key : {"a", "b", "c"}) PX_WriteCustomData(&value, key, "x", 1, &cluster);
  const QzHostHandle keys = Keep(host.NewHandle(8));
  const int32_t none = 0;
  std::memcpy(*keys, &none, 4);
  host.FailAllocation(3);  // the array, the first key, then the second
  uint32_t count = 9;
  PX_EnumerateCustomKeys(&value, keys, &count, &cluster);
  EXPECT_EQ(cluster.code, QZ_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(CountOf<int32_t>(keys), 0);
  Keep(cluster.QzErrorCluster::source);
}

TEST_F(HostExports, AttributesGoByImagePointerAndEmptyTheTextOnFailure) {
  QzHostHandle text = Keep(host.NewString("stale"));
  uint32_t type = 9;
  EXPECT_EQ(PX_GetImageAttr(image, QZ_IMAGE_ATTRIBUTE_TYPE, &type, &text), QZ_OK);
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(Text(text), "stale");
  int32_t size[2] = {};
  EXPECT_EQ(PX_GetImageAttr(image, QZ_IMAGE_ATTRIBUTE_SIZE, size, &text), QZ_OK);
  EXPECT_EQ(size[1], 4);
  const uint32_t border = 5;
  EXPECT_EQ(PX_SetImageAttr(image, QZ_IMAGE_ATTRIBUTE_BORDER, &border, &text), QZ_OK);
  EXPECT_EQ(image->border, 5);

  EXPECT_EQ(PX_GetImageAttr(image, 9, size, &text), QZ_ERROR_VALUE_NOT_IN_ENUMERATION);
  EXPECT_EQ(Text(text), "");
  EXPECT_EQ(PX_SetImageAttr(image, QZ_IMAGE_ATTRIBUTE_TYPE, &border, &text),
            QZ_ERROR_VALUE_NOT_IN_ENUMERATION);
  EXPECT_EQ(PX_GetImageAttr(reinterpret_cast<Image*>(&text), QZ_IMAGE_ATTRIBUTE_TYPE, &type, &text),
            QZ_ERROR_NOT_AN_IMAGE);
}

TEST_F(HostExports, InformationAndNamesComeBackInHostStrings) {
  const QzHostHandle name = Keep(host.NewString("named one"));
  QzHostImage named{};
  Cluster cluster;
  PX_Create(name, -3, QZ_IMAGE_SGL, 7, 3, 0, &named, &cluster);
  ASSERT_EQ(cluster.code, QZ_OK);
  uint32_t type = 0, width = 0, height = 0, info = 0;
  float x = 0, y = 0;
  QzHostHandle text = nullptr;
  PX_GetImageInfo2(&named, &type, &width, &height, &info, &x, &y, &text, &cluster);
  ASSERT_EQ(cluster.code, QZ_OK);
  EXPECT_EQ(type, static_cast<uint32_t>(QZ_IMAGE_SGL));
  EXPECT_EQ(width, 7u);
  EXPECT_EQ(height, 3u);
  EXPECT_EQ(Text(text), "named one");
  Keep(text);

  uint32_t depth = 12;
  PX_ImageBitDepth2(&named, 1, &depth, &cluster);
  depth = 0;
  PX_ImageBitDepth2(&named, 0, &depth, &cluster);
  EXPECT_EQ(depth, 12u);

  // The same name reuses the image.
  QzHostImage again{};
  PX_Create(name, 0, QZ_IMAGE_U8, 2, 2, 0, &again, &cluster);
  Image* first = nullptr;
  Image* second = nullptr;
  PX_PXDTToKPImage(&named, &first);
  PX_PXDTToKPImage(&again, &second);
  EXPECT_EQ(first, second);
  EXPECT_EQ(second->pixelType, QZ_IMAGE_U8);
  uint32_t border = 9;
  GetBorderSize(second, &border);
  EXPECT_EQ(border, 0u);
  PX_Dispose(&again, 0, &cluster);
  EXPECT_EQ(cluster.code, QZ_OK);
  remembered = 2;
}

TEST_F(HostExports, NegativeSizesCountAsZero) {
  QzHostImage made{};
  Cluster cluster;
  PX_Create(nullptr, -3, QZ_IMAGE_U8, -7, -1, 0, &made, &cluster);
  ASSERT_EQ(cluster.code, QZ_OK);
  Image* created = nullptr;
  PX_PXDTToKPImage(&made, &created);
  EXPECT_EQ(created->width, 0);
  EXPECT_EQ(created->border, 0);
  remembered = 2;
}

}  // namespace
}  // namespace qz::testing
