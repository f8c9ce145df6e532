/*
 * Writes AVI files through the PX_AviMovie calls and reads them back, with host strings, images
 * and arrays as arguments. The base fixture supplies a 5 x 4 image, filled here with a known ramp.
 * Sessions opened by these calls are closed or probed through the imgDShow calls too, since both
 * families share the session ids. Handles passed to Keep are disposed at teardown, where the
 * host's books must balance.
 */
#include <vector>

#include "host_support.h"
#include "support/files.h"

namespace qz::testing {
namespace {

class MovieExports : public HostImageTest {
 protected:
  void SetUp() override {
    HostImageTest::SetUp();
    // A fatal failure in the base SetUp only ends that function, and image may still be null for
    // the loop below.
    if (HasFatalFailure()) return;
    // Value i is i * 9, at most 171, so it fits a byte. Rows step by lineWidth, which may exceed
    // the 5 pixels shown.
    for (int i = 0; i < 20; ++i)
      static_cast<uint8_t*>(image->pixels)[i % 5 + (i / 5) * image->lineWidth] = uint8_t(i * 9);
  }

  const test::TempDir folder;
};

TEST_F(MovieExports, FramesAndTextsTravelThroughHostValues) {
  const std::string path = folder / "host.avi";
  Cluster cluster;
  uint32_t session = 0;
  PX_AviMovieCreate2(path.c_str(), "None", -1, 30, &session, 1, 8, &cluster);
  ASSERT_EQ(cluster.code, QZ_OK);
  EXPECT_EQ(session, 33u);
  PX_AviMoviePutFrame(&session, 0, Keep(host.NewString("hi")), &value, &cluster);
  PX_AviMovieClose(&session, &cluster);
  ASSERT_EQ(cluster.code, QZ_OK);

  PX_AviMovieOpen(path.c_str(), &session, &cluster);
  ASSERT_EQ(cluster.code, QZ_OK);
  uint32_t width = 0, height = 0, type = 9, count = 0, rate = 0;
  int32_t hasText = 0;
  QzHostHandle name = Keep(host.NewString(""));
  PX_AviMovieInfo(&session, &width, &height, &type, &count, &rate, &name, &hasText, &cluster);
  EXPECT_EQ(std::vector<uint32_t>({width, height, type, count, rate, uint32_t(hasText)}),
            std::vector<uint32_t>({5, 4, 0, 1, 30, 1}));
  EXPECT_EQ(Text(name), "None");

  // The target starts as 1 x 1 RGB32, so the read has to resize it to 5 x 4 and turn grey into
  // colour.
  QzHostImage copy{};
  PX_Create(nullptr, 2, QZ_IMAGE_RGB32, 1, 1, 0, &copy, &cluster);
  const QzHostHandle text = Keep(host.NewString("old text"));
  PX_AviMovieGetFrame(&session, 0, &copy, text, &cluster);
  ASSERT_EQ(cluster.code, QZ_OK);
  EXPECT_EQ(Text(text), "hi");
  Image* read = nullptr;
  ASSERT_EQ(PX_PXDTToKPImage(&copy, &read), QZ_OK);
  EXPECT_EQ(read->width, 5);
  // lineWidth counts pixels, so the factor 4 gives the byte offset of pixel (1, 1), which holds
  // ramp value i = 1 * 5 + 1 = 6.
  EXPECT_EQ(static_cast<uint8_t*>(read->pixels)[4 * (read->lineWidth + 1)], 54) << "grey 6 x 9 as colour";

  // A failure that came in leaves the cluster alone, and the session is closed all the same.
  Cluster failed;
  failed.code = QZ_ERROR_NOT_AN_IMAGE;
  failed.QzErrorCluster::status = 1;
  PX_AviMovieClose(&session, &failed);
  EXPECT_EQ(failed.code, QZ_ERROR_NOT_AN_IMAGE);
  EXPECT_EQ(imgDShowClose(static_cast<int32_t>(session), 0), QZ_ERROR_AVI_SESSION_NOT_OPEN);
  PX_Dispose(&copy, 0, &cluster);
  // copy is a second host image beside the fixture's, so one more handle may stay live.
  remembered = 2;
}

TEST_F(MovieExports, AFailedOpenGivesNoSessionAndTheFilterNamesFillAHostArray) {
  Cluster cluster;
  // Starts at 7 so that the failed open has to write the 0 itself.
  uint32_t session = 7;
  PX_AviMovieOpen((folder / "missing.avi").c_str(), &session, &cluster);
  EXPECT_EQ(cluster.code, QZ_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(session, 0u);
  // The error's source text is a host handle that the test must dispose of. Cluster::source()
  // hides the field of that name, hence the qualified access.
  Keep(cluster.QzErrorCluster::source);

  // Without a place for the id nothing is opened or created, so the file stays free for the next caller.
  const std::string path = folder / "movie.avi";
  Cluster refused;
  PX_AviMovieCreate2(path.c_str(), "None", -1, 30, nullptr, 0, 0, &refused);
  EXPECT_EQ(refused.code, QZ_ERROR_NULL_POINTER);
  Keep(refused.QzErrorCluster::source);
  int32_t id = 0;
  ASSERT_EQ(imgDShowOutMovieCreate(&id, path.c_str(), nullptr, -1, 30, 0, 0, 0), QZ_OK);
  ASSERT_EQ(imgDShowOutMoviePutFrame(static_cast<uint32_t>(id), 0, nullptr, 0, image), QZ_OK);
  ASSERT_EQ(imgDShowClose(id, 0), QZ_OK);
  Cluster refusedOpen;
  PX_AviMovieOpen(path.c_str(), nullptr, &refusedOpen);
  EXPECT_EQ(refusedOpen.code, QZ_ERROR_NULL_POINTER);
  Keep(refusedOpen.QzErrorCluster::source);
  ASSERT_EQ(imgDShowMovieOpen(&id, path.c_str()), QZ_OK) << "no session holds the name";
  EXPECT_EQ(imgDShowClose(id, 0), QZ_OK);

  Cluster listed;
  const QzHostHandle names = Keep(host.NewHandle(8));
  std::memset(*names, 0, 8);
  PX_AviMovieGetFilterNames(names, &listed);
  ASSERT_EQ(listed.code, QZ_OK);
  ASSERT_EQ(CountOf<int32_t>(names), 2);
  QzHostHandle elements[2];
  // The handles start at byte 8: a 4-byte count, then 4 bytes that align them. Both strings are
  // handles of their own, so they are kept apart from the array.
  std::memcpy(elements, *names + 8, sizeof elements);
  EXPECT_EQ(Text(elements[0]), "MPEG-4 Part 2");
  EXPECT_EQ(Text(elements[1]), "PNG Lossless");
  Keep(elements[0]);
  Keep(elements[1]);
}

TEST_F(MovieExports, ABadCallLeavesNoSessionBehindAndTakesNoOtherSessionsCleanUp) {
  const std::string path = folder / "kept.avi";
  uint32_t session = 0;
  Cluster noWriteId;
  PX_AviMovieCreate2(path.c_str(), "None", -1, 30, nullptr, 0, 0, &noWriteId);
  EXPECT_EQ(noWriteId.code, QZ_ERROR_NULL_POINTER);
  Keep(noWriteId.QzErrorCluster::source);
  Cluster cluster;
  PX_AviMovieCreate2(path.c_str(), "None", -1, 30, &session, 0, 0, &cluster);
  ASSERT_EQ(cluster.code, QZ_OK) << "the name is free";
  EXPECT_EQ(session, 33u);
  PX_AviMoviePutFrame(&session, 0, Keep(host.NewString("")), &value, &cluster);
  PX_AviMovieClose(&session, &cluster);
  ASSERT_EQ(cluster.code, QZ_OK);

  Cluster noReadId;
  PX_AviMovieOpen(path.c_str(), nullptr, &noReadId);
  EXPECT_EQ(noReadId.code, QZ_ERROR_NULL_POINTER);
  Keep(noReadId.QzErrorCluster::source);
  PX_AviMovieOpen(path.c_str(), &session, &cluster);
  ASSERT_EQ(cluster.code, QZ_OK) << "the name is free";
  EXPECT_EQ(session, 1u);

  // Writing into a read session fails, and the host still closes the read session when its program ends.
  Cluster wrongKind;
  PX_AviMoviePutFrame(&session, 0, Keep(host.NewString("")), &value, &wrongKind);
  EXPECT_EQ(wrongKind.code, QZ_ERROR_AVI_WRITE_SESSION_REQUIRED);
  Keep(wrongKind.QzErrorCluster::source);
  // TearDown calls EndProgram again, so the second run must not fault over a session that is
  // already closed.
  host.EndProgram();
  EXPECT_EQ(imgDShowClose(static_cast<int32_t>(session), 0), QZ_ERROR_AVI_SESSION_NOT_OPEN);
}

}  // namespace
}  // namespace qz::testing
