// Closing a first-generation movie on storage that is slow or fails to sync. The program's own `fsync`
// stands in for the system's, for the library objects that this test program holds.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "qzocore/qzocore.h"
#include "support/files.h"
#include "support/images.h"

namespace {

std::atomic<int> syncDelayMilliseconds{0};
std::atomic<int> syncError{0};

}  // namespace

extern "C" int fsync(int fd) {
  std::this_thread::sleep_for(std::chrono::milliseconds(syncDelayMilliseconds.load()));
  if (const int error = syncError.load()) {
    errno = error;
    return -1;
  }
  using Sync = int (*)(int);
  static const auto system = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
  return system(fd);
}

namespace qz {
namespace {

using test::TempDir;
using test::TestImage;

// A movie of two frames, closed while the storage behaves as set.
int32_t WriteAndClose(const std::string& path, int delayMilliseconds, int error) {
  int32_t session = 0;
  EXPECT_EQ(imgDShowOutMovieCreate(&session, path.c_str(), nullptr, -1, 25, 0, 0, 0), QZ_OK);
  for (uint32_t i = 0; i < 2; ++i)
    EXPECT_EQ(imgDShowOutMoviePutFrame(session, 0, nullptr, 0, TestImage(QZ_IMAGE_U8, 8, 4, 0, i)), QZ_OK);
  syncDelayMilliseconds = delayMilliseconds;
  syncError = error;
  const int32_t status = imgDShowClose(session, 0);
  syncDelayMilliseconds = 0;
  syncError = 0;
  return status;
}

TEST(FirstGenerationSlowStorage, TheCloseWaitsForTheSyncWithoutLimitAndReportsItsFailure) {
  const TempDir folder;
  // Longer than the wait for the graph's writing.
  EXPECT_EQ(WriteAndClose(folder / "slow.avi", 5500, 0), QZ_OK);
  int32_t reader = 0;
  ASSERT_EQ(imgDShowMovieOpen(&reader, (folder / "slow.avi").c_str()), QZ_OK);
  uint32_t frames = 0;
  EXPECT_EQ(imgDShowGetInfo(reader, nullptr, nullptr, nullptr, &frames, nullptr, nullptr, nullptr, nullptr),
            QZ_OK);
  EXPECT_EQ(frames, 2u);
  EXPECT_EQ(imgDShowClose(reader, 0), QZ_OK);

  EXPECT_EQ(WriteAndClose(folder / "failed.avi", 0, EIO), QZ_ERROR_FILE_IO);
  EXPECT_EQ(WriteAndClose(folder / "full.avi", 0, ENOSPC), QZ_ERROR_DISK_FULL);
}

}  // namespace
}  // namespace qz
