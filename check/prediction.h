// How a run of namemend ends, read off its transcript: the outcome and the
// tally it prints.
#ifndef NAMEMEND_CHECK_PREDICTION_H_
#define NAMEMEND_CHECK_PREDICTION_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace namemend {

enum class Outcome : std::uint8_t {
  Adjusted,        // the tally after a scan that found message files
  NoFiles,         // the No Files notice, then the tally
  ConfigRejected,  // the map's rejection, then the tally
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

// Reads the outcome and the tally off a transcript as the run writes it to
// a redirected standard output.
Prediction ReadTranscript(std::string_view transcript);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_PREDICTION_H_
