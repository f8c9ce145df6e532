// The byte forms of a flattened image: a header, then the name, the pixel data, the overlay bytes and the
// property blob of a remote record of version 1000.
#pragma once

#include <cstdint>

#include "core/byte_reader.h"
#include "core/memory.h"
#include "qzocore/flatten.h"

namespace qz {

// Whether `version` is a form that can be written (a version argument of QZ_FLATTEN_NEWEST picks the current
// one first).
bool IsWritableForm(uint32_t version);

// The header's bytes, and the bytes that follow it.
struct FormSizes {
  uint64_t header;
  uint64_t payload;
};
FormSizes SizesOf(uint32_t version, const RemoteImageRecord& record, uint64_t nameLength);

// Writes the form into `out`, which has room for `SizesOf`, and returns the bytes written: fewer when the
// image travels by reference. Line padding is written as zeros.
uint64_t WriteForm(uint8_t* out, uint32_t version, const RemoteImageRecord& record, const Image& image);

// What a reader takes out of a flattened string. The record points into the string and owns nothing.
struct ReadForm {
  RemoteImageRecord record{};
  Vector<char> name;  // zero-terminated; empty without a name
  uint64_t hostCookie = 0;

  const char* nameOrNull() const { return name.empty() ? nullptr : name.data(); }
};

// Reads any form that `UnflattenImageFromArray1D` accepts, and throws its statuses.
ReadForm ReadFlattened(ByteSpan bytes);

}  // namespace qz
