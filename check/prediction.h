// What a run of namemend will do, found by running the program's own run
// over a RecordingHost: its outcome, the tally it prints and the writes it
// makes, read off what the host recorded.
#ifndef NAMEMEND_CHECK_PREDICTION_H_
#define NAMEMEND_CHECK_PREDICTION_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check/recording_host.h"

namespace namemend {

enum class Outcome : std::uint8_t {
  Adjusted,        // the tally after a scan that found *.MSG files
  NoFiles,         // the No Files notice, then the tally
  ConfigRejected,  // "Error in config file", then the tally
  Trouble,         // the trouble ending, no tally
  NotStarted,      // the run ended at start-up, printing nothing more
};

// The stable word for an outcome: "adjusted", "no-files", ...
std::string_view OutcomeWord(Outcome outcome);

struct Prediction {
  Outcome outcome = Outcome::NotStarted;
  // The number the tally line prints, as printed; none without a tally.
  std::optional<std::string> tally;
};

// The outcome and tally of a transcript in the form for a redirected
// standard output (CR LF line ends).
Prediction ReadTranscript(std::string_view transcript);

// Runs the program's run over host, start to end, and reads its transcript.
Prediction Predict(RecordingHost& host);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_PREDICTION_H_
