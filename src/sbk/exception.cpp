#include "sbk/exception.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

namespace qz::sbk::osdep {
namespace {

template <class From>
struct Translation {
  From from;
  uint32_t to;
};

// The system's numbers of the errors that `errno` can name.
constexpr Translation<int> kSystemErrors[] = {
    {0, 0},     {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4},  {EACCES, 5},  {EPERM, 5},
    {EBADF, 6}, {ENOMEM, 8}, {EROFS, 19},  {ENOSPC, 39}, {EEXIST, 80}, {EINVAL, 87},
};

// The codes of the system's errors; any other has the code 42.
constexpr Translation<uint32_t> kCodes[] = {
    {0, 0},  {2, 7},   {3, 7},           {15, 7},  {4, 11}, {5, 0x80070005},  {6, 1},
    {87, 1}, {8, 2},   {14, 2},          {11, 23}, {16, 8}, {19, 8},          {32, 8},
    {33, 8}, {20, 37}, {23, 0xFFFFFE04}, {38, 4},  {39, 9}, {80, 0xFFFFFF9E},
};
constexpr uint32_t kOtherCode = 42;

template <class From, size_t n>
std::optional<uint32_t> Translate(const Translation<From> (&table)[n], From from) {
  const auto found = std::ranges::find(table, from, &Translation<From>::from);
  return found == std::end(table) ? std::nullopt : std::optional(found->to);
}

uint32_t CodeOf(int error) {
  const std::optional<uint32_t> systemError = Translate(kSystemErrors, error);
  return systemError ? Translate(kCodes, *systemError).value_or(kOtherCode) : kOtherCode;
}

// The system's text ends at a carriage return, if it has one.
CoTaskString MessageOf(int error) {
  char buffer[256];
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return CoTaskString(text, static_cast<uint32_t>(std::strcspn(text, "\r")));
}

}  // namespace

WinError::WinError(int error, SourceLocation where)
    : OSException(MessageOf(error).CStr(),
                  Translate(kSystemErrors, error).value_or(static_cast<uint32_t>(error)), where),
      code_(CodeOf(error)) {}

}  // namespace qz::sbk::osdep
