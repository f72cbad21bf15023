/*
 * Feeds ReadTranscript one sample transcript for each Outcome and compares the outcome and the
 * tally text. No host or program run is involved, so a failure here points at the text matching
 * alone.
 */
#include "check/prediction.h"

#include <gtest/gtest.h>

#include <string>

namespace namemend {
namespace {

struct TranscriptCase {
  const char* name;
  std::string transcript;
  Outcome outcome;
  // Text, not a number, and unset where no tally line is printed, which differs from a printed
  // "0".
  std::optional<std::string> tally;
};

class ReadTranscriptTest : public ::testing::TestWithParam<TranscriptCase> {};

TEST_P(ReadTranscriptTest, OutcomeAndTallyOfEachEnding) {
  const Prediction prediction = ReadTranscript(GetParam().transcript);
  EXPECT_EQ(prediction.outcome, GetParam().outcome);
  EXPECT_EQ(prediction.tally, GetParam().tally);
}

// NoFiles and Rejected both end in " 0 messages adjusted", so they pass only if the notice before
// the tally is taken into account.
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
      // The name becomes part of the test's name, so it must be unique here and made of letters
      // and digits.
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace namemend
