/*
 * Checks that Bayer decoding through the host export agrees with the plain C call, and how the
 * export reports failures. The helpers create session images, fetch the Image behind a host value
 * and copy its pixels out for comparison. Both tests switch the thread to core 1 before using the
 * host, give back what they were handed and end by having the host check its books.
 */
#include <vector>

#include "host_support.h"

namespace qz::testing {
namespace {

QzHostImage Create(ImageType type, int32_t width, int32_t height, QzHostHandle name = nullptr) {
  QzHostImage value{};
  Cluster cluster;
  PX_Create(name, 0, type, width, height, 0, &value, &cluster);
  EXPECT_EQ(cluster.code, QZ_OK);
  return value;
}

Image* ImageOf(const QzHostImage& value) {
  Image* image = nullptr;
  PX_PXDTToKPImage(&value, &image);
  return image;
}

// Reading through GetConstImagePixel keeps borders and line padding out of the comparison. Four
// bytes are read per pixel, so the image must be a 32-bit one.
std::vector<uint32_t> PixelsOf(Image* image) {
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < image->height; ++y) {
    for (int32_t x = 0; x < image->width; ++x) {
      const void* pixel = nullptr;
      GetConstImagePixel(image, x, y, &pixel);
      pixels.push_back(*static_cast<const uint32_t*>(pixel));
    }
  }
  return pixels;
}

void Dispose(QzHostImage& value) {
  Cluster cluster;
  PX_Dispose(&value, 0, &cluster);
}

// Demosaicing through the host gives what the C function gives, whatever the pattern and algorithm.
TEST(HostBayer, DecodesAsTheImageFunction) {
  const TestHost host;
  PX_SetThreadCore(1);
  QzHostImage source = Create(QZ_IMAGE_U8, 12, 10);
  QzHostImage destination = Create(QZ_IMAGE_RGB32, 1, 1);
  // Both results start alike at 1 by 1, so a difference in the pixel lists, their length included,
  // comes from the decode.
  QzHostImage expected = Create(QZ_IMAGE_RGB32, 1, 1);
  Image* mosaic = ImageOf(source);
  for (int32_t y = 0; y < 10; ++y) {
    // The cast keeps the low eight bits: x = 1, y = 2 gives 37 + 404 = 441, stored as 185.
    // Neighbours differ along rows and columns.
    for (int32_t x = 0; x < 12; ++x) {
      void* pixel = nullptr;
      GetImagePixel(mosaic, x, y, &pixel);
      *static_cast<uint8_t*>(pixel) = static_cast<uint8_t>(37 * x + 101 * y * y);
    }
  }

  for (const uint32_t pattern : {0u, 3u}) {
    for (const uint32_t algorithm : {0u, 1u}) {
      ASSERT_EQ(CommonBayerDecode(ImageOf(expected), mosaic, pattern, algorithm, 1.5, 1.0, 0.75), QZ_OK);
      Cluster cluster;
      PX_BayerToRGB(&source, &destination, pattern, algorithm, 1.5, 1.0, 0.75, &cluster);
      EXPECT_EQ(cluster.code, QZ_OK);
      EXPECT_EQ(PixelsOf(ImageOf(destination)), PixelsOf(ImageOf(expected))) << pattern << " " << algorithm;
    }
  }

  const struct {
    const char* what;
    QzHostImage* source;
    QzHostImage* destination;
    int32_t status;
  } kFailures[] = {
      {"colour source", &destination, &destination, QZ_ERROR_INVALID_IMAGE_TYPE},
      {"no source value", nullptr, &destination, QZ_ERROR_NULL_POINTER},
  };
  for (const auto& f : kFailures) {
    Cluster cluster;
    PX_BayerToRGB(f.source, f.destination, 0, 0, 1.0, 1.0, 1.0, &cluster);
    EXPECT_EQ(cluster.code, f.status) << f.what;
    EXPECT_EQ(cluster.source(), "QUOR BayerToRGB\n  ") << f.what;
    // The error text is a host string that the caller must give back. The qualified name reaches
    // the raw handle, which the source() method of Cluster hides.
    host.Dispose(cluster.QzErrorCluster::source);
  }

  // A cluster that arrives with a failure passes through untouched: the code stays and no source
  // text is written.
  Cluster failed;
  failed.status = 1;
  failed.code = QZ_ERROR_MEMORY;
  PX_BayerToRGB(&source, &destination, 0, 0, 1.0, 1.0, 1.0, &failed);
  EXPECT_EQ(failed.code, QZ_ERROR_MEMORY);
  EXPECT_EQ(failed.QzErrorCluster::source, nullptr);

  // A disposed image is no image, on either side.
  QzHostImage gone = Create(QZ_IMAGE_U8, 4, 4);
  Dispose(gone);
  for (const auto& [from, to] : {std::pair{&gone, &destination}, std::pair{&source, &gone}}) {
    Cluster cluster;
    PX_BayerToRGB(from, to, 0, 0, 1.0, 1.0, 1.0, &cluster);
    EXPECT_EQ(cluster.code, QZ_ERROR_NOT_AN_IMAGE);
    host.Dispose(cluster.QzErrorCluster::source);
  }

  Dispose(source);
  Dispose(destination);
  Dispose(expected);
  host.EndProgram();
  // Four sessions were created and disposed of, gone included, and one remembered name is expected
  // for each.
  host.ExpectCleanBooks(4);
}

// With a host that keeps no sessions, the destination's resolution is what is reported.
TEST(HostBayer, AnOlderHostIsReportedByTheDestination) {
  const TestHost host(QZ_TEST_HOST_MEMORY);
  PX_SetThreadCore(1);
  const QzHostHandle name = host.NewString("older");
  QzHostImage source = Create(QZ_IMAGE_U8, 8, 8, name);
  Cluster cluster;
  PX_BayerToRGB(&source, &source, 0, 0, 1.0, 1.0, 1.0, &cluster);
  EXPECT_EQ(cluster.code, QZ_ERROR_NOT_INITIALIZED);
  host.Dispose(cluster.QzErrorCluster::source);
  Dispose(source);
  // With this host the value's cookie is handed back as a host handle too, along with the name,
  // before the books are checked.
  for (const QzHostHandle handle : {name, reinterpret_cast<QzHostHandle>(source.cookie)})
    host.Dispose(handle);
  host.ExpectCleanBooks();
}

}  // namespace
}  // namespace qz::testing
