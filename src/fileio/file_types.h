// The file types: their codes, their indexes and their names.
#pragma once

#include <cstdint>
#include <string_view>

#include "qzocore/arrays.h"

namespace qz {

enum FileTypeCode : uint32_t {
  kFileTypeBmp = 140,
  kFileTypeZide = 141,
  kFileTypeTiff = 171,
  kFileTypeJpeg = 190,
  kFileTypePng = 191,
  kFileTypeRaw = 207,
  kFileTypeJpeg2000 = 40365,
};

enum FileTypeIndex : uint32_t {
  kFileIndexBmp = 0,
  kFileIndexZide = 1,
  kFileIndexTiff = 2,
  kFileIndexJpeg = 3,
  kFileIndexPng = 4,
  kFileIndexRaw = 5,
  kFileIndexJpeg2000 = 6,
};

// "BMP", "ZIDE", "TIFF", "JPEG", "PNG", "RAW", "JPEG2000"; empty for a code of no format.
std::string_view FileTypeName(FileTypeCode code);

// The significant part of a type name: leading white space skipped, at most 8 characters.
std::string_view TrimmedFileTypeName(std::string_view name);

// Writes `TrimmedFileTypeName` of `source` into `destination`, padded with blanks to n - 1 characters and
// terminated at n - 1. n must be at least 1.
void TrimFileTypeName(const char* source, char* destination, size_t n);

// The type name of `code` into `destination`, padded with blanks to n - 1 characters and terminated at
// n - 1; returns the length of the name.
size_t FileTypeCodeToName(FileTypeCode code, char* destination, size_t n);

// The name, without padding or terminator, into a byte array.
void FileTypeNameToArray(FileTypeCode code, Array1D_struct& array);

// Whether two names are the same in ASCII without regard to case.
bool SameTypeName(std::string_view a, std::string_view b);

}  // namespace qz
