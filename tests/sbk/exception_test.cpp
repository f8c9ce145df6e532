#include "sbk/exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace qz::sbk {
namespace {

TEST(Exception, EachClassHasItsTextAndCode) {
  const struct {
    const exception::Exception& error;
    const char* what;
    uint32_t code;
  } cases[] = {
      {exception::Exception(), "unspecified exception", 0xFFFFFFFF},
      {exception::OutOfRange(), "Out of range", 0x8ABC7007},
      {exception::InvalidArgument(), "Invalid argument(s)", 0x8ABC700F},
      {exception::BufferOverflow(), "Buffer overflowed", 0x8ABC7017},
      {exception::InvalidLocale(), "Invalid locale", 0x8ABC7024},
      {osdep::OSException(), "Unknown error", 42},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.error.what(), c.what);
    EXPECT_EQ(c.error.code(), c.code) << c.what;
  }
}

TEST(Exception, KnowsWhereItWasThrown) {
  const int line = __LINE__ + 1;
  const exception::OutOfRange error;
  EXPECT_EQ(error.line(), static_cast<uint32_t>(line));
  EXPECT_NE(std::strstr(error.file(), "exception_test.cpp"), nullptr);
}

TEST(WinError, TakesTheSystemsNumberAndTextOfTheLastError) {
  const struct {
    int error;
    uint32_t systemError;
    uint32_t code;
  } cases[] = {
      {0, 0, 0},
      {ENOENT, 2, 7},
      {ENOTDIR, 3, 7},
      {EMFILE, 4, 11},
      {EACCES, 5, 0x80070005},
      {EPERM, 5, 0x80070005},
      {EBADF, 6, 1},
      {ENOMEM, 8, 2},
      {EROFS, 19, 8},
      {ENOSPC, 39, 9},
      {EEXIST, 80, 0xFFFFFF9E},
      {EINVAL, 87, 1},
      {EAGAIN, EAGAIN, 42},
  };
  for (const auto& c : cases) {
    errno = c.error;
    const osdep::WinError error;
    EXPECT_EQ(error.osError(), c.systemError) << c.error;
    EXPECT_EQ(error.code(), c.code) << c.error;
    EXPECT_STREQ(error.what(), std::strerror(c.error));
  }
  const osdep::WinError notFound(ENOENT);
  const osdep::WinError copy = notFound;
  EXPECT_STREQ(copy.what(), "No such file or directory");
}

}  // namespace
}  // namespace qz::sbk
