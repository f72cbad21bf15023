/*
 * Tests the transcript reader from two sides. The first suite feeds it transcripts written out by
 * hand, one for each outcome. The second sets up a fake host with a map and message files, runs
 * the program on it and reads the output the run leaves there, so that printing and reading must
 * agree. The same output also goes through TranscriptEnding, whose result is compared with the
 * case's own ending.
 */
#include "check/prediction.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/run.h"
#include "check/check_report.h"
#include "testing/fake_host.h"
#include "testing/name_field.h"

namespace namemend {
namespace {

struct TranscriptCase {
  // Becomes the end of the test's name, so within the suite it must be unique and hold only
  // letters, digits and underscores.
  const char* name;
  std::string transcript;
  Outcome outcome;
  // An empty optional means no tally line, which is not the same as a tally of "0".
  std::optional<std::string> tally;
};

class ReadTranscriptTest : public ::testing::TestWithParam<TranscriptCase> {};

TEST_P(ReadTranscriptTest, OutcomeAndTallyOfEachEnding) {
  const Prediction prediction = ReadTranscript(GetParam().transcript);
  EXPECT_EQ(prediction.outcome, GetParam().outcome);
  EXPECT_EQ(prediction.tally, GetParam().tally);
}

// NoFiles and Rejected both end in a tally of 0, so only the notice before it tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Endings, ReadTranscriptTest,
    ::testing::Values(
        TranscriptCase{"Tally",
                       "\r\nScanning M\\ ...\r\n\r\n\r\n\r\n 9 messages "
                       "adjusted\r\n",
                       Outcome::Adjusted, "9"},
        TranscriptCase{"NoFiles",
                       "\r\nScanning M\\ ...\r\n\r\n\r\n\a             ** No "
                       "Files **\r\n\r\n\r\n 0 messages adjusted\r\n",
                       Outcome::NoFiles, "0"},
        TranscriptCase{"Rejected",
                       "\r\n\aError in config file - aborting.\r\n\r\n 0 "
                       "messages adjusted\r\n",
                       Outcome::ConfigRejected, "0"},
        TranscriptCase{"Trouble",
                       "\r\nScanning M\\ ...\r\n\r\n\a\r\nTrouble with "
                       "NAMEMEND.CFG\r\n",
                       Outcome::Trouble, std::nullopt},
        TranscriptCase{"NothingPrinted", "", Outcome::NotStarted,
                       std::nullopt}),
    [](const ::testing::TestParamInfo<TranscriptCase>& info) {
      return std::string(info.param.name);
    });

// An area as the program meets it, and how the check must read the
// transcript the run prints there.
struct RunCase {
  const char* name;
  DosVersion version;
  const char* config;  // nullptr: no NAMEMEND.CFG
  std::vector<std::pair<std::string, std::string>> files;  // under MSGS
  Outcome outcome;
  std::optional<std::string> tally;
  std::string ending;  // as TranscriptEnding gives it
};

class ReadRunTranscriptTest : public ::testing::TestWithParam<RunCase> {};

// The check reads the words the run itself prints: a change to a text, a
// line end or the tally's form on one side fails here.
TEST_P(ReadRunTranscriptTest, ReadsWhatTheRunPrints) {
  const RunCase& c = GetParam();
  FakeHost host;
  host.version = c.version;
  // DOS hands over the command tail with the blank that follows the program's name. The directory
  // is asked for in lower case, though it is added as MSGS.
  host.commandTail = " msgs";
  // An empty string would still add the file, so only nullptr gives the case of a missing map.
  if (c.config != nullptr) host.AddFile("NAMEMEND.CFG", c.config);
  // Added even when the case lists no files, so that NoFiles meets an empty directory, not a
  // missing one.
  host.AddDirectory("MSGS");
  for (const auto& [file, bytes] : c.files) {
    host.AddFile("MSGS\\" + file, bytes);
  }
  namemend::Run(host);
  const Prediction prediction = ReadTranscript(host.output);
  EXPECT_EQ(prediction.outcome, c.outcome) << host.output;
  EXPECT_EQ(prediction.tally, c.tally) << host.output;
  EXPECT_EQ(TranscriptEnding(host.output), c.ending) << host.output;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ReadRunTranscriptTest,
    ::testing::Values(
        RunCase{"Adjusted",
                {5, 0},
                "Joseph=Joe\r\nAnn=Anne\r\n",
                {{"1.MSG", NameField("Joe")},
                 {"2.MSG", NameField("Anne")},
                 {"3.MSG", NameField("Bob")}},
                Outcome::Adjusted,
                "2",
                "2 messages adjusted\n"},
        RunCase{"NoneAdjusted",
                {5, 0},
                "Joseph=Joe\r\n",
                {{"1.MSG", NameField("Bob")}},
                Outcome::Adjusted,
                "0",
                "0 messages adjusted\n"},
        RunCase{"NoFiles",
                {5, 0},
                "Joseph=Joe\r\n",
                {},
                Outcome::NoFiles,
                "0",
                "** No Files **\n0 messages adjusted\n"},
        RunCase{"Rejected",
                {5, 0},
                "Joseph=Joe\r\nno equals\r\n",
                {{"1.MSG", NameField("Joe")}},
                Outcome::ConfigRejected,
                "0",
                "Error in config file - aborting.\n0 messages adjusted\n"},
        RunCase{"NoConfig",
                {5, 0},
                nullptr,
                {{"1.MSG", NameField("Joe")}},
                Outcome::Trouble,
                std::nullopt,
                "Trouble with NAMEMEND.CFG\n"},
        RunCase{"StoppingName",
                {5, 0},
                "Joseph=Joe\r\n",
                {{"1.MSG", NameField("Joe")}, {"40000.MSG", NameField("Joe")}},
                Outcome::Trouble,
                std::nullopt,
                "Trouble with NAMEMEND.CFG\n"},
        RunCase{"OldDos",
                {2, 0},
                "Joseph=Joe\r\n",
                {},
                Outcome::NotStarted,
                std::nullopt,
                "Requires DOS 2.10 or later\n"}),
    [](const ::testing::TestParamInfo<RunCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace namemend
