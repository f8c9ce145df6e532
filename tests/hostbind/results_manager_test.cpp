/*
 * Stores numbers under host-string names and checks that names match by their exact text: "ab",
 * "AB" and "a" are three different keys. Adding a name again replaces its value, removing it twice
 * is harmless, and the manager can be used again after a reset.
 */
#include "host_support.h"

namespace qz::testing {
namespace {

TEST(ResultsManager, KeepsOneValueForEachExactName) {
  const TestHost host;
  QzResultsManager* manager = Priv_HMLXCreateResultsManager();
  ASSERT_NE(manager, nullptr);
  const QzHostHandle lower = host.NewString("ab");
  const QzHostHandle upper = host.NewString("AB");
  const QzHostHandle prefix = host.NewString("a");
  uint32_t value = 0;
  const auto get = [&](QzHostHandle name) {
    Priv_HMLXGetResult(manager, name, &value);
    return value;
  };

  EXPECT_EQ(get(lower), QZ_RESULT_MISSING);
  Priv_HMLXAddResult(manager, lower, 7);
  Priv_HMLXAddResult(manager, upper, 8);
  EXPECT_EQ(get(lower), 7u);
  EXPECT_EQ(get(upper), 8u);
  EXPECT_EQ(get(prefix), QZ_RESULT_MISSING);
  Priv_HMLXAddResult(manager, lower, 9);
  EXPECT_EQ(get(lower), 9u);
  Priv_HMLXRemoveResult(manager, lower);
  Priv_HMLXRemoveResult(manager, lower);
  EXPECT_EQ(get(lower), QZ_RESULT_MISSING);
  EXPECT_EQ(get(upper), 8u);
  Priv_HMLXResetManager(manager);
  EXPECT_EQ(get(upper), QZ_RESULT_MISSING);
  Priv_HMLXAddResult(manager, prefix, 1);
  EXPECT_EQ(get(prefix), 1u);

  Priv_HMLXDisposeManager(manager);
  Priv_HMLXDisposeManager(nullptr);
  // The names are disposed of only after the manager. Clean books then show that it neither
  // disposed of the caller's handles nor left any of its own.
  for (const QzHostHandle handle : {lower, upper, prefix}) host.Dispose(handle);
  host.ExpectCleanBooks();
}

}  // namespace
}  // namespace qz::testing
