/*
 * Turns UTF-16 into UTF-8 and Windows-1252 into UTF-16, finds code page numbers by name and
 * compares strings without regard to ASCII case. WideToUtf8 measures first, allocates once and has
 * EncodeUtf8 fill the buffer; both take a unit's size from Utf8Length, so the measured count is
 * exactly what gets written. Input that is refused and sizes that do not fit end in exceptions.
 */
#include "sbk/text.h"

#include <cstring>

#include "sbk/exception.h"
#include "sbk/safe_integer.h"

namespace qz::sbk {
namespace {

constexpr uint32_t kAnsiCodePage = 0;
constexpr uint32_t kUsAsciiCodePage = 20127;
constexpr uint32_t kJapaneseCodePage = 932;

// Windows-1252 from 0x80 to 0x9F; the bytes that it leaves unused stand for themselves. Above them it is
// Latin-1, whose bytes are their own code points.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// 0x80 becomes 0x20AC, while 0xE9 stays 0xE9.
char16_t FromWindows1252(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kWindows1252[byte - 0x80] : char16_t{byte};
}

uint32_t Utf8Length(char16_t unit) { return unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3; }

unsigned char FoldCase(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

}  // namespace

// Returns the end of what it wrote and adds no terminator. A null `out` throws even for empty
// text.
char* EncodeUtf8(std::u16string_view wide, char* out, char* outEnd) {
  if (!out || outEnd < out) throw exception::InvalidArgument();
  for (const char16_t unit : wide) {
    const uint32_t length = Utf8Length(unit);
    // Checked before the first byte of a unit, so a sequence is never cut short; units already
    // written stay in the buffer. 0x20AC needs three bytes: E2 82 AC.
    if (outEnd - out < length) throw exception::BufferOverflow();
    switch (length) {
      case 1:
        *out++ = static_cast<char>(unit);
        break;
      case 2:
        *out++ = static_cast<char>(0xC0 | (unit >> 6));
        *out++ = static_cast<char>(0x80 | (unit & 0x3F));
        break;
      default:
        *out++ = static_cast<char>(0xE0 | (unit >> 12));
        *out++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return out;
}

CoTaskString WideToUtf8(const CoTaskWideString& wide) {
  const std::u16string_view units(wide.CStr(), wide.Length());
  SafeInteger count(0);
  for (const char16_t unit : units) count = count + SafeInteger(Utf8Length(unit));
  (void)(count + SafeInteger(1));  // the terminator must fit as well

  CoTaskString utf8 = CoTaskString::OfLength(count.value());
  // The end passed here leaves out the terminator, which OfLength has already written.
  EncodeUtf8(units, utf8.Data(), utf8.Data() + count.value());
  return utf8;
}

CoTaskWideString AnsiToWide(const CoTaskString& narrow) {
  // A length above 0x7FFFFFFF throws OutOfRange. Each byte gives one unit, so both strings have
  // the same length.
  const auto length = static_cast<uint32_t>(NumericCast<int32_t>(narrow.Length()));
  CoTaskWideString wide = CoTaskWideString::OfLength(length);
  for (uint32_t i = 0; i < length; ++i)
    wide.Data()[i] = FromWindows1252(static_cast<unsigned char>(narrow.CStr()[i]));
  return wide;
}

uint32_t GetCodePageID(const char* name) {
  if (!name || !*name) return kAnsiCodePage;
  // The names must match exactly, case included: "CP932" throws.
  if (std::strcmp(name, "US-ASCII") == 0) return kUsAsciiCodePage;
  if (std::strcmp(name, "cp932") == 0) return kJapaneseCodePage;
  throw exception::InvalidLocale();
}

int CompareStringNoCase(const char* a, const char* b) {
  const auto* left = reinterpret_cast<const unsigned char*>(a ? a : "");
  const auto* right = reinterpret_cast<const unsigned char*>(b ? b : "");
  for (;; ++left, ++right) {
    const unsigned char l = FoldCase(*left), r = FoldCase(*right);
    if (l != r) return l < r ? -1 : 1;
    // Both strings end here together. If only one had ended, its zero would have differed from the
    // other's byte above, so neither is read past its terminator.
    if (!l) return 0;
  }
}

}  // namespace qz::sbk
