/*
 * Turns file type codes into names and trims, pads and compares such names. Trimming and the array
 * output cut a name at eight characters, and both writers of fixed-size fields share one padding
 * routine.
 */
#include "fileio/file_types.h"

#include <algorithm>
#include <cstring>

#include "core/array.h"

namespace qz {

std::string_view FileTypeName(FileTypeCode code) {
  switch (code) {
    case kFileTypeBmp:
      return "BMP";
    case kFileTypeZide:
      return "ZIDE";
    case kFileTypeTiff:
      return "TIFF";
    case kFileTypeJpeg:
      return "JPEG";
    case kFileTypePng:
      return "PNG";
    case kFileTypeRaw:
      return "RAW";
    case kFileTypeJpeg2000:
      return "JPEG2000";
  }
  return {};
}

namespace {

// Exactly the length of "JPEG2000", the longest name, so none of the names above is cut.
constexpr size_t kSignificantLength = 8;

bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "BMP" with n = 9 becomes "BMP", five blanks and the terminator. With n = 0, n - 1 would wrap
// around.
void WritePadded(std::string_view name, char* destination, size_t n) {
  const size_t length = std::min(name.size(), n - 1);
  std::memcpy(destination, name.data(), length);
  std::memset(destination + length, ' ', n - 1 - length);
  destination[n - 1] = '\0';
}

}  // namespace

// Trailing blanks stay: "  PNG " yields "PNG ", which `SameTypeName` does not match with "PNG".
std::string_view TrimmedFileTypeName(std::string_view name) {
  while (!name.empty() && IsWhiteSpace(name.front())) name.remove_prefix(1);
  return name.substr(0, kSignificantLength);
}

void TrimFileTypeName(const char* source, char* destination, size_t n) {
  WritePadded(TrimmedFileTypeName(source), destination, n);
}

// The result is the full length even when the name was cut: "TIFF" with n = 4 writes "TIF" and
// returns 4.
size_t FileTypeCodeToName(FileTypeCode code, char* destination, size_t n) {
  const std::string_view name = FileTypeName(code);
  WritePadded(name, destination, n);
  return name.size();
}

void FileTypeNameToArray(FileTypeCode code, Array1D_struct& array) {
  const std::string_view name = FileTypeName(code).substr(0, kSignificantLength);
  AssignArray<char>(array, std::span(name.data(), name.size()));
}

bool SameTypeName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

}  // namespace qz
