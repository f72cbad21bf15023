#include "check/prediction.h"

namespace namemend {
namespace {

constexpr std::string_view kTallyTail = " messages adjusted\r\n";
constexpr std::string_view kTroubleTail = "Trouble with NAMEMEND.CFG\r\n";

}  // namespace

std::string_view OutcomeWord(Outcome outcome) {
  switch (outcome) {
    case Outcome::Adjusted:
      return "adjusted";
    case Outcome::NoFiles:
      return "no-files";
    case Outcome::ConfigRejected:
      return "config-rejected";
    case Outcome::Trouble:
      return "trouble";
    case Outcome::NotStarted:
      break;
  }
  return "not-started";
}

Prediction ReadTranscript(std::string_view transcript) {
  Prediction prediction;
  if (transcript.ends_with(kTroubleTail)) {
    prediction.outcome = Outcome::Trouble;
    return prediction;
  }
  if (!transcript.ends_with(kTallyTail)) return prediction;
  const std::string_view rest =
      transcript.substr(0, transcript.size() - kTallyTail.size());
  const std::size_t line_start = rest.rfind('\n');
  std::string_view number =
      line_start == std::string_view::npos ? rest : rest.substr(line_start + 1);
  while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
  prediction.tally = std::string(number);
  if (transcript.find("Error in config file - aborting.") !=
      std::string_view::npos) {
    prediction.outcome = Outcome::ConfigRejected;
  } else if (transcript.find("** No Files **") != std::string_view::npos) {
    prediction.outcome = Outcome::NoFiles;
  } else {
    prediction.outcome = Outcome::Adjusted;
  }
  return prediction;
}

}  // namespace namemend
