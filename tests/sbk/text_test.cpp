#include "sbk/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sbk/exception.h"
#include "sbk/safe_integer.h"

namespace qz::sbk {
namespace {

std::string Bytes(const CoTaskString& text) { return std::string(text.CStr(), text.Length()); }

TEST(WideToUtf8, EncodesEachUnitOnItsOwn) {
  const struct {
    std::u16string wide;
    std::string utf8;
  } cases[] = {
      {u"", ""},
      {u"\u0041\u00E9\u20AC", "\x41\xC3\xA9\xE2\x82\xAC"},
      {u"\u007F\u0080\u07FF\u0800\uFFFF", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {u"\xD83D\xDE00", "\xED\xA0\xBD\xED\xB8\x80"},  // a surrogate pair: two sequences, six bytes
      {std::u16string(1, u'\0') + u"a", std::string(1, '\0') + "a"},
  };
  for (const auto& c : cases) {
    const CoTaskString utf8 =
        WideToUtf8(CoTaskWideString(c.wide.data(), static_cast<uint32_t>(c.wide.size())));
    EXPECT_EQ(Bytes(utf8), c.utf8);
    EXPECT_EQ(utf8.CStr()[utf8.Length()], '\0');
  }
}

TEST(WideToUtf8, TheOutputRangeIsChecked) {
  char out[4];
  EXPECT_THROW(EncodeUtf8(u"a", nullptr, nullptr), exception::InvalidArgument);
  EXPECT_THROW(EncodeUtf8(u"a", out + 1, out), exception::InvalidArgument);
  EXPECT_THROW(EncodeUtf8(u"a\u20AC", out, out + 3), exception::BufferOverflow);
  EXPECT_EQ(EncodeUtf8(u"a\u20AC", out, out + 4), out + 4);
}

TEST(AnsiToWide, ReadsWindows1252) {
  const std::string ansi = "A\x80\x81\x8D\x8F\x90\x9D\x9F\xA0\xE9\xFF";
  const std::u16string expected = u"A\u20AC\u0081\u008D\u008F\u0090\u009D\u0178\u00A0\u00E9\u00FF";
  const CoTaskWideString wide = AnsiToWide(CoTaskString(ansi.c_str()));
  EXPECT_EQ(std::u16string(wide.CStr(), wide.Length()), expected);
  EXPECT_EQ(wide.CStr()[wide.Length()], u'\0');
  EXPECT_EQ(AnsiToWide(CoTaskString()).Length(), 0u);
}

TEST(CoTaskString, AssignFitsTheBufferWhenItIsFarTooLargeOrTooSmall) {
  CoTaskString text("0123456789");
  EXPECT_EQ(text.Capacity(), 10u);
  text.Assign("abcdef", 6);
  EXPECT_EQ(text.Capacity(), 10u);
  EXPECT_STREQ(text.CStr(), "abcdef");
  text.Assign("abc", 3);
  EXPECT_EQ(text.Capacity(), 3u);
  text.Assign("abcdefgh", 8);
  EXPECT_EQ(text.Capacity(), 8u);
  EXPECT_STREQ(text.CStr(), "abcdefgh");

  text.Assign(text.CStr(), 2);  // its own buffer: nothing happens
  EXPECT_STREQ(text.CStr(), "abcdefgh");
  text.Assign(text.CStr() + 5, 3);  // a part of itself
  EXPECT_STREQ(text.CStr(), "fgh");
  text.Assign(nullptr, 5);
  EXPECT_STREQ(text.CStr(), "");

  const CoTaskString empty(nullptr);
  EXPECT_EQ(empty.Length(), 0u);
  EXPECT_STREQ(empty.CStr(), "");
  CoTaskString copy = text;
  copy = CoTaskString("copied");
  EXPECT_STREQ(copy.CStr(), "copied");
}

TEST(GetCodePageID, KnowsThreeNames) {
  EXPECT_EQ(GetCodePageID(""), 0u);
  EXPECT_EQ(GetCodePageID(nullptr), 0u);
  EXPECT_EQ(GetCodePageID("US-ASCII"), 20127u);
  EXPECT_EQ(GetCodePageID("cp932"), 932u);
  for (const char* other : {"cp1252", "CP932", "UTF-8"}) {
    try {
      GetCodePageID(other);
      ADD_FAILURE() << other;
    } catch (const exception::InvalidLocale& error) {
      EXPECT_EQ(error.code(), 0x8ABC7024u);
      EXPECT_STREQ(error.what(), "Invalid locale");
    }
  }
}

TEST(CompareStringNoCase, FoldsOnlyAsciiLetters) {
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {nullptr, "", 0},
      {"", nullptr, 0},
      {"Camera", "cAMERA", 0},
      {"a", "b", -1},
      {"B", "a", 1},
      {"ab", "abc", -1},
      {"_", "a", -1},               // '_' sorts before the letters
      {"\xC3\xA9", "\xC3\x89", 1},  // é and É in UTF-8 stay apart
      {"\x80", "a", 1},             // bytes compare unsigned
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareStringNoCase(c.a, c.b), c.order)
        << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
  }
}

TEST(SafeInteger, RefusesWhatDoesNotFit32Bits) {
  EXPECT_THROW(SafeInteger(0xFFFFFFFF) + SafeInteger(1), exception::OutOfRange);
  EXPECT_EQ((SafeInteger(0xFFFFFFFE) + SafeInteger(1)).value(), 0xFFFFFFFFu);
  EXPECT_THROW(SafeInteger(0x80000000).Doubled(), exception::OutOfRange);
  EXPECT_EQ(SafeInteger(0x7FFFFFFF).Doubled().value(), 0xFFFFFFFEu);

  EXPECT_EQ(NumericCast<uint32_t>(uint64_t{0xFFFFFFFF}), 0xFFFFFFFFu);
  EXPECT_THROW(NumericCast<uint32_t>(uint64_t{0x100000000}), exception::OutOfRange);
  EXPECT_EQ(NumericCast<int32_t>(int64_t{-0x80000000LL}), INT32_MIN);
  EXPECT_THROW(NumericCast<int32_t>(int64_t{-0x80000001LL}), exception::OutOfRange);
  EXPECT_THROW(NumericCast<int32_t>(int64_t{0x80000000LL}), exception::OutOfRange);
}

}  // namespace
}  // namespace qz::sbk
