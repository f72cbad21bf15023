#include "check/check_report.h"

#include <gtest/gtest.h>

#include <string>

namespace namemend {
namespace {

struct EndingCase {
  std::string transcript;
  std::string ending;
};

class TranscriptEndingTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(TranscriptEndingTest, KeepsTheLinesAfterTheHeader) {
  EXPECT_EQ(TranscriptEnding(GetParam().transcript), GetParam().ending);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, TranscriptEndingTest,
    ::testing::Values(
        EndingCase{
            "\r\nScanning M\\ ...\r\n\r\n\r\n\r\n 9 messages adjusted\r\n",
            "9 messages adjusted\n"},
        EndingCase{"\r\nScanning M\\ ...\r\n\r\n\r\n\a             ** No Files "
                   "**\r\n\r\n\r\n 0 messages adjusted\r\n",
                   "** No Files **\n0 messages adjusted\n"},
        EndingCase{"\r\n\aError in config file - aborting.\r\n\r\n 0 messages "
                   "adjusted\r\n",
                   "Error in config file - aborting.\n0 messages adjusted\n"},
        EndingCase{"\r\nScanning\r\nM\\\r\n ...\r\n\r\n\a\r\nTrouble with "
                   "NAMEMEND.CFG\r\n",
                   "M\\\nTrouble with NAMEMEND.CFG\n"}));

CheckRun TroubleRun() {
  CheckRun run;
  run.config_read = true;
  run.prediction.outcome = Outcome::Trouble;
  run.transcript = "\a\r\nTrouble with NAMEMEND.CFG\r\n";
  FileChange change;
  change.directory = "/area/";
  change.name = "\xFF.MSG";
  change.field_before = std::string(36, '\0');
  change.field_after = "Joe" + std::string(33, '\0');
  change.writes = 3;
  change.size_before = change.size_after = 40;
  run.changes.push_back(change);
  WarningFacts facts;
  facts.name = "40000.MSG";
  facts.path = "/area/40000.MSG";
  facts.count = 1;
  Raise(run.warnings, WarningCode::kStoppingName, std::move(facts));
  return run;
}

TEST(JsonReport, TroubleHasANullTallyAndHexForAPathOfNoUtf8) {
  const std::string json = JsonReport(TroubleRun());
  EXPECT_NE(json.find(R"("outcome":"trouble","tally":null,"exit_status":2)"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("path_hex":"2f617265612fff2e4d5347")"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"after\":\"4a6f6500"), std::string::npos);
  EXPECT_NE(json.find(R"("code":"stopping-name")"), std::string::npos);
  EXPECT_NE(json.find(R"("transcript":"\u0007\r\nTrouble)"), std::string::npos);
}

TEST(TextReport, ShowsChangesWarningsAndEnding) {
  const std::string text = TextReport(TroubleRun());
  EXPECT_NE(text.find("/area/\\xff.MSG  \"\" -> \"Joe\" (3 writes)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Warnings:\n  40000.MSG: its base name is no number"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("after rewriting 1 file [stopping-name]\n"),
            std::string::npos);
  EXPECT_NE(text.find("Ending:\n  Trouble with NAMEMEND.CFG\n"),
            std::string::npos);
}

}  // namespace
}  // namespace namemend
