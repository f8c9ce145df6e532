// A write that fails, or is refused, harms nothing that was there.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/capability.h>
#include <sys/syscall.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>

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

// A program whose effective user may write the file, but whose real user may not, writes it as a plain open
// would.
TEST(WriteImage, TheEffectiveUserDecidesAsForAPlainOpen) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser, to take another real user";
  const TempFile file("old");
  ASSERT_EQ(chmod(file.path(), 0600), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setresuid(65534, 0, 0) != 0) _exit(2);
    _exit(WriteImage(TestImage(QZ_IMAGE_U8, 4, 4), file.path(), nullptr, "ZIDE", nullptr) == QZ_OK ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(file.contents().substr(0, 4), "ZIDE");
}

// Who writes in the table below. The superuser passes every rights check, so the refusals need a child
// that has given up its rights.
enum class Writer {
  kSelf,
  kNobody,
  kRootWithoutFowner,  // may give files away, but not rename over another user's file in a sticky folder
};

constexpr uid_t kNobody = 65534;

bool Become(Writer writer) {
  if (writer == Writer::kNobody) return setgid(kNobody) == 0 && setuid(kNobody) == 0;
  if (writer == Writer::kRootWithoutFowner) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2];
    if (syscall(SYS_capget, &header, data) != 0) return false;
    data[0].effective &= ~(1u << CAP_FOWNER);
    return syscall(SYS_capset, &header, data) == 0;
  }
  return true;
}

// Runs `write` in a child that has become `writer`, under a file-size limit when `sizeLimit` is not 0, and
// returns its status.
int32_t WriteInChild(Writer writer, rlim_t sizeLimit, const std::function<int32_t()>& write) {
  int channel[2];
  if (pipe(channel) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{sizeLimit, RLIM_INFINITY};
    if ((sizeLimit != 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0) || !Become(writer)) _exit(2);
    const int32_t status = write();
    _exit(::write(channel[1], &status, sizeof status) == sizeof status ? 0 : 3);
  }
  close(channel[1]);
  int32_t status = -1;
  if (child < 0 || read(channel[0], &status, sizeof status) != sizeof status) status = -1;
  close(channel[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return status;
}

struct SafeWriteCase {
  const char* name;
  Writer writer;
  mode_t folderMode;
  uid_t folderOwner;
  uid_t fileOwner;
  mode_t fileMode;
  std::string fileName;
  bool hardLink;
  rlim_t sizeLimit;
  int32_t expected;
  size_t oldSize = 5000;
};

// Writes go wherever a plain open for writing would go, and replace a file as a plain write would: the file
// keeps its mode, owner, group and other names. Where the file is written in place, it is touched only
// once the whole new content exists.
TEST(WriteImage, WritesWhereAPlainWriteWouldAndKeepsWhatItKeeps) {
  const bool root = geteuid() == 0;
  const std::string longName(255, 'n');
  const SafeWriteCase cases[] = {
      {"another user's file in a sticky folder", Writer::kNobody, 01777, 0, 0, 0666, "file", false, 0, QZ_OK},
      {"no rename over it in a sticky folder", Writer::kRootWithoutFowner, 01777, kNobody, kNobody, 0666,
       "file", false, 0, QZ_OK},
      {"name of 255 bytes", Writer::kSelf, 0755, 0, 0, 0644, longName, false, 0, QZ_OK},
      {"name of 248 bytes", Writer::kSelf, 0755, 0, 0, 0644, std::string(248, 'n'), false, 0, QZ_OK},
      {"hard link", Writer::kSelf, 0755, 0, 0, 0644, "file", true, 0, QZ_OK},
      {"owner and mode", Writer::kSelf, 0755, 0, kNobody, 0640, "file", false, 0, QZ_OK},
      {"folder denies a new file", Writer::kNobody, 0555, 0, 0, 0666, "file", false, 0, QZ_OK},
      {"folder denies a new file, longer old file", Writer::kNobody, 0555, 0, 0, 0666, "file", false, 0,
       QZ_OK, 3000000},
      {"no rename over it, longer old file", Writer::kRootWithoutFowner, 01777, kNobody, kNobody, 0666,
       "file", false, 0, QZ_OK, 3000000},
      {"folder denies a new file, size limit", Writer::kNobody, 0555, 0, 0, 0666, "file", false, 4096,
       QZ_ERROR_FILE_IO},
      {"size limit", Writer::kSelf, 0755, 0, 0, 0644, "file", false, 4096, QZ_ERROR_FILE_IO},
  };
  // Larger than the blocks in which a new file is copied into the old one.
  const TestImage image(QZ_IMAGE_U8, 1100, 1000);
  for (const char* type : kFormats) {
    const TempDir plain;
    const std::string plainPath = plain / "plain";
    ASSERT_EQ(WriteImage(image, plainPath.c_str(), nullptr, type, nullptr), QZ_OK);
    const std::string written = ReadFile(plainPath);
    for (const SafeWriteCase& row : cases) {
      const bool needsRoot = row.writer != Writer::kSelf || row.fileOwner != 0;
      if (needsRoot && !root) {
        std::printf("[  SKIPPED ] %s, %s: needs the superuser\n", type, row.name);
        continue;
      }
      SCOPED_TRACE(std::string(type) + ", " + row.name);
      const TempDir folder;
      const std::string path = folder / row.fileName;
      const std::string old(row.oldSize, 'o');
      WriteFile(path, old);
      const std::string other = folder / "other";
      if (row.hardLink) std::filesystem::create_hard_link(path, other);
      ASSERT_EQ(chmod(path.c_str(), row.fileMode), 0);
      if (root) {
        ASSERT_EQ(chown(path.c_str(), row.fileOwner, row.fileOwner), 0);
      }
      ASSERT_EQ(chmod(folder.path().c_str(), row.folderMode), 0);
      if (root) {
        ASSERT_EQ(chown(folder.path().c_str(), row.folderOwner, row.folderOwner), 0);
      }

      const int32_t status = WriteInChild(
          row.writer, row.sizeLimit, [&] { return WriteImage(image, path.c_str(), nullptr, type, nullptr); });
      ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
      EXPECT_EQ(status, row.expected);

      std::vector<std::string> names{row.fileName};
      if (row.hardLink) names.push_back("other");
      std::ranges::sort(names);
      EXPECT_EQ(folder.names(), names);
      struct stat info;
      ASSERT_EQ(stat(path.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, row.fileMode);
      EXPECT_EQ(info.st_uid, root ? row.fileOwner : geteuid());
      EXPECT_EQ(info.st_gid, root ? row.fileOwner : getegid());
      EXPECT_EQ(info.st_nlink, row.hardLink ? 2u : 1u);
      if (row.expected != QZ_OK) {
        EXPECT_EQ(ReadFile(path), old);
        continue;
      }
      EXPECT_TRUE(ReadFile(path) == written);
      const TestImage back(QZ_IMAGE_U8);
      EXPECT_EQ(ReadImage(back, path.c_str(), nullptr, 0, nullptr, nullptr, nullptr), QZ_OK);
      EXPECT_TRUE(SamePixels(back, image));
      if (row.hardLink) {
        EXPECT_EQ(ReadFile(other), ReadFile(path));
      }
    }
  }
}

}  // namespace
}  // namespace qz::test
