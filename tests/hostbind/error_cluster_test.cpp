/*
 * Checks how a failure code becomes an error cluster and what can be read back about the last
 * report. The fixture keeps one host, one cluster and one text string, and its TearDown returns
 * both strings before the books are checked. The error mode is process state, so the mode tests
 * run in processes of their own.
 */
#include <string>

#include "host_support.h"

namespace qz::testing {
namespace {

class ErrorCluster : public ::testing::Test {
 protected:
  void SetUp() override { PX_SetThreadCore(1); }
  void TearDown() override {
    if (cluster.QzErrorCluster::source) host.Dispose(cluster.QzErrorCluster::source);
    if (text) host.Dispose(text);
    host.ExpectCleanBooks();
  }

  using Report = std::pair<uint16_t, std::string>;

  // Reads back the last report: the flag and the text.
  Report ReadBack() {
    uint16_t flag = 0xFFFF;
    // The same text handle goes in on each call, so its string is reused and TearDown has one to
    // dispose of. The flag starts at 0xFFFF to show that it was written.
    EXPECT_EQ(PX_SetErrorMode(0, 0, &flag, &text), QZ_OK);
    return {flag, text ? Text(text) : std::string()};
  }

  // Declared first, so the host is constructed before the other members and destroyed after them.
  const TestHost host;
  Cluster cluster;
  QzHostHandle text = nullptr;
};

TEST_F(ErrorCluster, AFailureNamesTheExportAndIsReadBack) {
  EXPECT_EQ(PX_ProcessError_v2(QZ_ERROR_NOT_AN_IMAGE, &cluster, 109), QZ_ERROR_NOT_AN_IMAGE);
  EXPECT_EQ(cluster.status, 1);
  EXPECT_EQ(cluster.code, QZ_ERROR_NOT_AN_IMAGE);
  EXPECT_EQ(cluster.source(), "QUOR Get Image Size\n  ");
  EXPECT_EQ(ReadBack(), Report(0x0428, "QUOR Get Image Size\n  "));

  // Success leaves the cluster alone and clears what is read back.
  Cluster clean;
  EXPECT_EQ(PX_ProcessError_v2(QZ_OK, &clean, 109), QZ_OK);
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.QzErrorCluster::source, nullptr);
  EXPECT_EQ(ReadBack(), Report(0, ""));
}

TEST_F(ErrorCluster, WithoutAFunctionIdTheSourceStays) {
  cluster.QzErrorCluster::source = host.NewString("earlier");
  EXPECT_EQ(PX_ProcessError_v2(QZ_ERROR_MEMORY, &cluster, 0), QZ_ERROR_MEMORY);
  EXPECT_EQ(cluster.source(), "earlier");
  EXPECT_EQ(ReadBack().first, 0x0402);
  EXPECT_EQ(text, nullptr) << "no function, no name to write";
}

TEST_F(ErrorCluster, ACallersNameIsCutAndNothingIsRecorded) {
  // Clears the last report, so the flag of 0 further down shows that the call with a name recorded
  // nothing.
  PX_ProcessError_v2(QZ_OK, nullptr, 0);
  const std::string longName(70, 'n');
  EXPECT_EQ(PX_ProcessErrorWithPBName(QZ_ERROR_SYSTEM, &cluster, longName.c_str()), QZ_ERROR_SYSTEM);
  EXPECT_EQ(cluster.source(), std::string(64, 'n') + "\n  ");
  EXPECT_EQ(ReadBack().first, 0);

  // The new code replaces the earlier one, and a null name empties the source.
  EXPECT_EQ(PX_ProcessErrorWithPBName(QZ_ERROR_MEMORY, &cluster, nullptr), QZ_ERROR_MEMORY);
  EXPECT_EQ(cluster.code, QZ_ERROR_MEMORY);
  EXPECT_EQ(cluster.source(), "");
}

TEST_F(ErrorCluster, CreatingAClusterKeepsAnEarlierFailure) {
  PX_CreateErrorCluster(QZ_ERROR_MEMORY, "first", &cluster);
  PX_CreateErrorCluster(QZ_ERROR_SYSTEM, "second", &cluster);
  EXPECT_EQ(cluster.code, QZ_ERROR_MEMORY);
  EXPECT_EQ(cluster.source(), "first\n  ");
}

TEST_F(ErrorCluster, ASourceTheHostCannotGrowIsLeftAsItWas) {
  cluster.QzErrorCluster::source = host.NewString("old");
  // The next host allocation fails, so the text cannot be replaced. Status and code are still set.
  host.FailAllocation(1);
  EXPECT_EQ(PX_ProcessError_v2(QZ_ERROR_MEMORY, &cluster, 109), QZ_ERROR_MEMORY);
  EXPECT_EQ(cluster.status, 1);
  EXPECT_EQ(cluster.source(), "old");
}

TEST(ErrorMode, ModeZeroShowsEveryFailureAndLargerModesCountAsTwo) {
  InFreshProcess([] {
    const TestHost host;
    PX_SetThreadCore(1);
    QzHostHandle text = nullptr;
    uint16_t flag = 1;
    EXPECT_EQ(PX_SetErrorMode(0, 1, &flag, &text), QZ_OK);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(Text(text), "");
    host.Dispose(text);
  });
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const TestHost host;
        PX_SetThreadCore(1);
        QzHostHandle text = nullptr;
        uint16_t flag = 0;
        PX_SetErrorMode(0, 1, &flag, &text);
        Cluster cluster;
        PX_ProcessError_v2(QZ_OK, &cluster, 109);
        PX_ProcessError_v2(QZ_ERROR_NOT_AN_IMAGE, &cluster, 109);
        std::fflush(nullptr);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "^QUOR Oculon: QUOR Get Image Size\n  \n$");
  EXPECT_EXIT(
      {
        const TestHost host;
        PX_SetThreadCore(1);
        QzHostHandle text = nullptr;
        uint16_t flag = 0;
        PX_SetErrorMode(5, 1, &flag, &text);
        Cluster cluster;
        PX_ProcessError_v2(QZ_ERROR_NOT_AN_IMAGE, &cluster, 109);
        std::fputs("quiet", stderr);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "^quiet$");
}

}  // namespace
}  // namespace qz::testing
