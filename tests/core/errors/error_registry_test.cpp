/*
 * Tests the registry that turns error codes into messages while modules add ranges of codes beside
 * the library's own. A Module holds a range table with its strings, a test registers and
 * unregisters that table by address, and Answer shows who speaks for a code at that moment. The
 * fixture sets up the library's errors before each test, and ExpectOnlyTheLibrary then checks that
 * a refused or removed table has left nothing behind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/errors/library_errors.h"
#include "core/guard.h"
#include "support/allocation.h"

namespace qz::test {
namespace {

// 28 codes that no range of the library covers.
constexpr int32_t kGap = QZ_ERROR_INVALID_Y_STEP + 1;
// The library's range of one code, between two gaps.
constexpr int32_t kSingle = QZ_ERROR_INVALID_HANDLE_TABLE_INDEX;

// Both modules use the same string numbers with different texts, so a message tells which module
// answered.
constexpr QzStringEntry kFirstStrings[] = {{100, "first 100"}, {101, "first 101"}, {102, "first 102"}};
constexpr QzStringEntry kSecondStrings[] = {{100, "second 100"}, {101, "second 101"}};
constexpr QzStringTable kFirstModule{kFirstStrings, std::size(kFirstStrings)};
constexpr QzStringTable kSecondModule{kSecondStrings, std::size(kSecondStrings)};

// A range whose first code has string 100.
constexpr ErrorRange Range(int32_t first, int32_t last) { return {first, last, first, 100}; }

// Keeps the ranges alive for the table that points into them. `ranges` is declared before `table`
// because members are initialised in that order and the table takes its data pointer; a copy would
// still point into the original, so copying is deleted.
struct Module {
  Module(std::vector<ErrorRange> ranges, const QzStringTable* strings = &kFirstModule)
      : ranges(std::move(ranges)),
        table{QZ_ERROR_RANGE_TABLE_VERSION, this->ranges.data(), this->ranges.size(), strings} {}
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  std::vector<ErrorRange> ranges;
  ErrorRangeTable table;
};

// A code's message, or "-" when it has no range.
std::string Answer(int32_t code) { return IsValid(code) ? Message(code) : "-"; }

class ErrorRegistry : public testing::Test {
 protected:
  void SetUp() override { UseLibraryErrors(); }

  // What the library answers by itself, around the codes that the cases touch.
  static void ExpectOnlyTheLibrary() {
    // The codes are taken from the edges of library ranges and from the gaps beside them, where a
    // range left behind would show.
    EXPECT_EQ(Answer(QZ_ERROR_SYSTEM), "System error.");
    EXPECT_EQ(Answer(QZ_ERROR_OUT_OF_MEMORY), "Not enough memory for requested operation.");
    EXPECT_EQ(Answer(QZ_ERROR_MASK_SIZE_DIFFERS_FROM_TEMPLATE),
              "The mask must be the same size as the template.");
    EXPECT_EQ(Answer(kSingle), "Invalid handle table index.");
    EXPECT_EQ(Answer(QZ_ERROR_MASK_SIZE_DIFFERS_FROM_TEMPLATE + 1), "-");
    EXPECT_EQ(Answer(kGap), "-");
    EXPECT_EQ(Answer(kGap + 5), "-");
  }
};

TEST_F(ErrorRegistry, RegistersTheWholeTableOrNothing) {
  // A range may share a single end code with an earlier range and then answers for it, but a wider
  // overlap is refused. String numbers count up from a range's first code, so kSingle + 2 in a
  // range from kSingle has string 102. A range that only repeats a one-code range is skipped, and
  // the earlier message stays.
  const struct {
    const char* name;
    std::vector<ErrorRange> ranges;
    uint32_t result;
    std::vector<std::pair<int32_t, std::string>> answers;  // while registered
  } cases[] = {
      {"overlaps the library's first codes", {Range(QZ_ERROR_SYSTEM, QZ_ERROR_OUT_OF_MEMORY)}, 0, {}},
      {"covers a library range of one code", {Range(kGap + 20, kSingle + 1)}, 0, {}},
      {"its third range overlaps its first",
       {Range(kGap, kGap + 2), Range(kGap + 5, kGap + 5), Range(kGap + 1, kGap + 3)},
       0,
       {}},
      {"conflicts after a skipped code of the library",
       {Range(kSingle, kSingle), Range(kGap, kGap), Range(QZ_ERROR_SYSTEM, QZ_ERROR_SYSTEM + 3)},
       0,
       {}},
      {"begins on the last code of a library range",
       {Range(QZ_ERROR_MASK_SIZE_DIFFERS_FROM_TEMPLATE, QZ_ERROR_MASK_SIZE_DIFFERS_FROM_TEMPLATE + 1)},
       1,
       {{QZ_ERROR_MASK_SIZE_DIFFERS_FROM_TEMPLATE, "first 100"},
        {QZ_ERROR_MASK_SIZE_DIFFERS_FROM_TEMPLATE + 1, "first 101"}}},
      {"begins on a library range of one code",
       {Range(kSingle, kSingle + 2)},
       1,
       {{kSingle, "first 100"}, {kSingle + 1, "first 101"}, {kSingle + 2, "first 102"}}},
      {"repeats a library range of one code",
       {Range(kSingle, kSingle), Range(kGap, kGap + 1)},
       1,
       {{kSingle, "Invalid handle table index."}, {kGap, "first 100"}, {kGap + 1, "first 101"}}},
      {"ranges side by side",
       {Range(kGap, kGap + 1), Range(kGap + 1, kGap + 2)},
       1,
       {{kGap, "first 100"}, {kGap + 1, "first 100"}, {kGap + 2, "first 101"}}},
      {"no ranges", {}, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Module module(c.ranges);
    EXPECT_EQ(RegisterErrorCodes(&module.table), c.result);
    for (const auto& [code, answer] : c.answers) EXPECT_EQ(Answer(code), answer) << std::hex << code;
    // After a refusal, ranges that came before the conflicting one in the table must be gone too.
    if (c.result == 0) ExpectOnlyTheLibrary();
    // This also runs for refused tables, for which it must change nothing.
    UnregisterErrorCodes(&module.table);
    ExpectOnlyTheLibrary();
  }
}

TEST_F(ErrorRegistry, RefusesTablesWithoutModuleOrRanges) {
  Module noModule({Range(kGap, kGap)}, nullptr);
  EXPECT_EQ(RegisterErrorCodes(&noModule.table), 0u);
  Module noRanges({});
  noRanges.table.entries = nullptr;
  // A count of 1 without entries is refused, whereas a table with no ranges at all is accepted in
  // the test above.
  noRanges.table.count = 1;
  EXPECT_EQ(RegisterErrorCodes(&noRanges.table), 0u);
  EXPECT_EQ(RegisterErrorCodes(nullptr), 0u);
  UnregisterErrorCodes(nullptr);
  UnregisterErrorCodes(&noRanges.table);
  ExpectOnlyTheLibrary();
}

TEST_F(ErrorRegistry, ACodeBelongsToTheModuleThatRegisteredItFirst) {
  Module first({Range(kGap, kGap)}, &kFirstModule);
  Module second({Range(kGap, kGap)}, &kSecondModule);
  EXPECT_EQ(RegisterErrorCodes(&first.table), 1u);
  // The result is 1 although the range is skipped, so success does not mean that the module
  // answers for its codes.
  EXPECT_EQ(RegisterErrorCodes(&second.table), 1u);
  EXPECT_EQ(Answer(kGap), "first 100");

  // Removing the second module must not take the code away from the first, which still holds it.
  UnregisterErrorCodes(&second.table);
  EXPECT_EQ(Answer(kGap), "first 100");
  UnregisterErrorCodes(&first.table);
  EXPECT_EQ(Answer(kGap), "-");

  // A longer range over a range of one code answers while it is registered, whichever goes first.
  Module longer({Range(kGap, kGap + 1)}, &kSecondModule);
  for (const bool longerGoesFirst : {true, false}) {
    SCOPED_TRACE(longerGoesFirst);
    EXPECT_EQ(RegisterErrorCodes(&first.table), 1u);
    EXPECT_EQ(RegisterErrorCodes(&longer.table), 1u);
    EXPECT_EQ(Answer(kGap), "second 100");
    EXPECT_EQ(Answer(kGap + 1), "second 101");
    // If the longer range goes, the one-code range beneath answers again and kGap + 1 is unknown;
    // if the short one goes, nothing changes for the reader.
    UnregisterErrorCodes(longerGoesFirst ? &longer.table : &first.table);
    EXPECT_EQ(Answer(kGap), longerGoesFirst ? "first 100" : "second 100");
    EXPECT_EQ(Answer(kGap + 1), longerGoesFirst ? "-" : "second 101");
    UnregisterErrorCodes(longerGoesFirst ? &first.table : &longer.table);
    EXPECT_EQ(Answer(kGap), "-");
    EXPECT_EQ(Answer(kGap + 1), "-");
  }

  // Another module cannot take away the library's codes either.
  Module library({Range(QZ_ERROR_SYSTEM, QZ_ERROR_MASK_SIZE_DIFFERS_FROM_TEMPLATE)}, &kSecondModule);
  // This table was never registered, so covering the library's codes gives it no power to remove
  // them.
  UnregisterErrorCodes(&library.table);
  ExpectOnlyTheLibrary();
}

TEST_F(ErrorRegistry, LackOfMemoryRegistersNothing) {
  Module module({Range(kGap, kGap), Range(kGap + 1, kGap + 2)});
  ExpectSurvivesLackOfMemory([&] { return StatusOf([&] { RegisterErrorTable(module.table); }); },
                             [] { ExpectOnlyTheLibrary(); });
  // The module is registered once the helper returns. The code is the second of its range, hence
  // string 101.
  EXPECT_EQ(Answer(kGap + 2), "first 101");
  UnregisterErrorCodes(&module.table);
  ExpectOnlyTheLibrary();
}

TEST_F(ErrorRegistry, NothingIsKnownOutsideTheLifetimeOfTheRegistry) {
  // Without a registry only QZ_OK is valid, and Message falls back to its general text, while
  // ErrorText still finds the library's string.
  DestroyErrorRegistry();
  EXPECT_FALSE(IsValid(QZ_ERROR_SYSTEM));
  EXPECT_TRUE(IsValid(QZ_OK));
  EXPECT_EQ(Message(QZ_ERROR_SYSTEM), "Unknown Error.");
  EXPECT_EQ(ErrorText(QZ_ERROR_SYSTEM), "System error.");
  Module module({Range(kGap, kGap)});
  EXPECT_EQ(RegisterErrorCodes(&module.table), 0u);
  UnregisterLibraryErrors();

  CreateErrorRegistry();
  RegisterLibraryErrors();
  // A second registration throws and must leave the first one working.
  EXPECT_THROW(RegisterLibraryErrors(), KPLIBError_enum);
  ExpectOnlyTheLibrary();
  UnregisterLibraryErrors();
  EXPECT_FALSE(IsValid(QZ_ERROR_SYSTEM));
  // Registers again after the removal, which shows that the library's errors can come and go
  // within one registry.
  RegisterLibraryErrors();
  ExpectOnlyTheLibrary();
}

TEST_F(ErrorRegistry, LookupsRunWhileAModuleRegisters) {
  Module module({Range(kGap, kGap + 2)});
  std::atomic<bool> done{false};
  std::vector<std::thread> readers;
  std::atomic<int> wrongAnswers{0};
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!done.load()) {
        // Read once into a variable: two calls could fall on either side of a registration and
        // give different answers. Both the old and the new state are correct here, anything else
        // is counted as wrong.
        const std::string gap = Message(kGap);
        wrongAnswers +=
            Message(QZ_ERROR_SYSTEM) != "System error." || (gap != "Unknown Error." && gap != "first 100");
      }
    });
  }
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(RegisterErrorCodes(&module.table), 1u);
    UnregisterErrorCodes(&module.table);
  }
  // Set only after the last round, so the readers keep looking up codes for as long as the table
  // comes and goes.
  done = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrongAnswers.load(), 0);
}

}  // namespace
}  // namespace qz::test
