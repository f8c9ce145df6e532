// The codec's failures. The file class turns them into status codes; allocation failures of the library
// allocator travel beside them as `KPLIBError_enum`.
#pragma once

#include <cerrno>
#include <cstdint>

namespace qz::jp2 {

class BException {
 public:
  virtual ~BException() = default;
  // Which kind of failure, for callers that report it.
  virtual const char* kind() const = 0;
};

class MemoryException : public BException {
 public:
  const char* kind() const override { return "memory"; }
};

// A failure with a code whose meaning depends on its kind.
class CodedException : public BException {
 public:
  explicit CodedException(uint32_t code) : code_(code) {}
  uint32_t code() const { return code_; }

 private:
  uint32_t code_;
};

// Code 0: the file cannot be opened, sized or read. Code 1: it cannot be written. Keeps errno as it was at
// the throw, since unwinding may change it.
class FileException : public CodedException {
 public:
  explicit FileException(uint32_t code) : CodedException(code), error_(errno) {}
  FileException(uint32_t code, int error) : CodedException(code), error_(error) {}
  const char* kind() const override { return "file"; }
  int error() const { return error_; }

 private:
  int error_;
};

enum class FileFailure : uint32_t { kRead = 0, kWrite = 1 };

// Code 0: a read would pass the end of its structure.
class ByteInputException : public CodedException {
 public:
  using CodedException::CodedException;
  const char* kind() const override { return "byte input"; }
};

class DJP2FileException : public CodedException {
 public:
  using CodedException::CodedException;
  const char* kind() const override { return "file structure"; }
};

class DJP2BoxException : public CodedException {
 public:
  using CodedException::CodedException;
  const char* kind() const override { return "box"; }
};

class DJP2CSException : public CodedException {
 public:
  using CodedException::CodedException;
  const char* kind() const override { return "codestream"; }
};

class DJP2CSUnsuppException : public CodedException {
 public:
  using CodedException::CodedException;
  const char* kind() const override { return "unsupported codestream feature"; }
};

class DJP2MarkerException : public CodedException {
 public:
  using CodedException::CodedException;
  const char* kind() const override { return "marker segment"; }
};

// Codes beyond the ones every decoder shares, for valid-looking input that this decoder cannot read right.
enum DecoderRefusal : uint32_t {
  kNoCodestream = 5,          // DJP2FileException: the file ends before a contiguous codestream box
  kEmptyPalette = 8,          // DJP2BoxException: a palette of no entries
  kUnknownCodingMode = 3,     // DJP2CSUnsuppException: a code-block style or colour transform it lacks
  kBadGeometry = 8,           // DJP2CSException: no components, tiles, sub-sampling or layers
  kBadCodeBlock = 9,          // DJP2CSException: bit-planes or passes that the band cannot have
  kLengthTooWide = 10,        // DJP2CSException: a segment length of more than 32 bits
  kBufferMismatch = 11,       // DJP2CSException: the codestream is not the image the caller made room for
  kMissingPackets = 12,       // DJP2CSException: the codestream ends without EOC before its last packet
  kCodeBlockTooLarge = 11,    // DJP2MarkerException: code-block exponents summing above 12
  kPrecisionTooHigh = 12,     // DJP2MarkerException: components of more than 31 bits
  kBadProgressionOrder = 13,  // DJP2MarkerException: a progression-order change to an unknown order
};

}  // namespace qz::jp2
