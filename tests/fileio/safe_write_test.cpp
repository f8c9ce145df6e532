// A write that fails, or is refused, harms nothing that was there.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "support/files.h"
#include "support/images.h"

namespace qz::test {
namespace {

// The two ways of writing: assembled in memory (PNG) and as it goes (ZIDE).
constexpr const char* kFormats[] = {"PNG", "ZIDE"};

TEST(WriteImage, RefusedImageLeavesTheOldFile) {
  for (const char* type : kFormats) {
    const TempFile file("old contents");
    const ImageType refused = std::string(type) == "PNG" ? QZ_IMAGE_COMPLEX : QZ_IMAGE_U8;
    const int width = std::string(type) == "PNG" ? 3 : 40000;
    EXPECT_NE(WriteImage(TestImage(refused, width, 2), file.path(), nullptr, type, nullptr), QZ_OK);
    EXPECT_EQ(file.contents(), "old contents") << type;
    EXPECT_EQ(file.folder().names(), std::vector<std::string>{"file"}) << type;
  }
  // Too wide for a 16-bit header field.
  const TempFile file("old contents");
  EXPECT_EQ(WriteImage(TestImage(QZ_IMAGE_U8, 32768, 1), file.path(), nullptr, "ZIDE", nullptr),
            QZ_ERROR_INCOMPATIBLE_IMAGE_SIZE);
  EXPECT_EQ(file.contents(), "old contents");
}

// A file-size limit fails the write half-way.
TEST(WriteImage, FailedWriteLeavesTheOldFileAndNothingElse) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  for (const char* type : kFormats) {
    const TempFile file("old contents");
    const TestImage image(QZ_IMAGE_U8, 300, 300);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int32_t status = WriteImage(image, file.path(), nullptr, type, nullptr);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    EXPECT_EQ(status, QZ_ERROR_FILE_IO) << type;
    EXPECT_EQ(file.contents(), "old contents") << type;
    EXPECT_EQ(file.folder().names(), std::vector<std::string>{"file"}) << type;

    // A new file is not left behind either.
    const std::string fresh = file.folder() / "new";
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_NE(WriteImage(image, fresh.c_str(), nullptr, type, nullptr), QZ_OK);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    EXPECT_EQ(file.folder().names(), std::vector<std::string>{"file"}) << type;
  }
}

// Flushing and closing are checked: a full disk is not a success.
TEST(WriteImage, FullDiskIsReported) {
  for (const char* type : kFormats)
    EXPECT_EQ(WriteImage(TestImage(QZ_IMAGE_U8, 8, 8), "/dev/full", nullptr, type, nullptr),
              QZ_ERROR_DISK_FULL)
        << type;
}

TEST(WriteImage, ReplacesTheTargetOfALinkAndKeepsItsMode) {
  const TempFile target("old");
  ASSERT_EQ(chmod(target.path(), 0640), 0);
  const std::string link = target.folder() / "link";
  std::filesystem::create_symlink(target.path(), link);
  ASSERT_EQ(WriteImage(TestImage(QZ_IMAGE_U8, 4, 4), link.c_str(), nullptr, "ZIDE", nullptr), QZ_OK);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(target.contents().substr(0, 4), "ZIDE");
  struct stat status;
  ASSERT_EQ(stat(target.path(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_EQ(target.folder().names(), (std::vector<std::string>{"file", "link"}));
}

TEST(WriteImage, NewFilesTakeTheProcessMode) {
  const TempDir folder;
  const std::string path = folder / "new.png";
  const mode_t old = umask(027);
  const int32_t status = WriteImage(TestImage(QZ_IMAGE_U8, 2, 2), path.c_str(), nullptr, "PNG", nullptr);
  umask(old);
  ASSERT_EQ(status, QZ_OK);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(WriteImage, MissingFolderLeavesNothing) {
  const TempDir folder;
  const std::string path = folder / "missing/a.png";
  EXPECT_EQ(WriteImage(TestImage(QZ_IMAGE_U8, 4, 4), path.c_str(), nullptr, "PNG", nullptr),
            QZ_ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(folder.names().empty());
}

// The superuser may write any file, so then the write is tried by a child that has given up its rights.
TEST(WriteImage, ReadOnlyFileIsRefusedAndKept) {
  const TempFile file("old");
  ASSERT_EQ(chmod(file.path(), 0444), 0);
  ASSERT_EQ(chmod(file.folder().path().c_str(), 0777), 0);
  const auto write = [&] {
    return WriteImage(TestImage(QZ_IMAGE_U8, 4, 4), file.path(), nullptr, "ZIDE", nullptr);
  };
  if (geteuid() != 0) {
    EXPECT_EQ(write(), QZ_ERROR_FILE_ACCESS_DENIED);
  } else {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      constexpr uid_t kNobody = 65534;
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
      _exit(write() == QZ_ERROR_FILE_ACCESS_DENIED ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  EXPECT_EQ(file.contents(), "old");
  EXPECT_EQ(file.folder().names(), std::vector<std::string>{"file"});
}

}  // namespace
}  // namespace qz::test
