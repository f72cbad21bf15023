/*
 * Sorts a transcript by its ending first: the trouble text means no tally, and an ending that is
 * neither that nor the tally line leaves the outcome at NotStarted. Only when there is a tally do
 * the notices in the text decide between the other outcomes.
 */
#include "check/prediction.h"

#include <string>

#include "app/run.h"
#include "core/console_writer.h"
#include "messages/message_scan.h"
#include "namemap/name_map_loader.h"

namespace namemend {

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
  // A value outside the enumeration ends here too.
  return "not-started";
}

Prediction ReadTranscript(std::string_view transcript) {
  Prediction prediction;
  if (transcript.ends_with(std::string(kTroubleText) + std::string(kLineEnd))) {
    prediction.outcome = Outcome::Trouble;
    return prediction;
  }
  // The count's print form ends in a blank before the tally's words.
  const std::string tallyTail =
      " " + std::string(kTallyText) + std::string(kLineEnd);
  if (!transcript.ends_with(tallyTail)) return prediction;
  const std::string_view rest =
      transcript.substr(0, transcript.size() - tallyTail.size());
  // With the tail cut off, the last line holds just the padded count: " 9 messages adjusted"
  // leaves " 9", and then "9".
  const std::size_t lineStart = rest.rfind('\n');
  std::string_view number =
      lineStart == std::string_view::npos ? rest : rest.substr(lineStart + 1);
  while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
  prediction.tally = std::string(number);
  // The notices stand before the tally line, so the whole transcript is searched; a rejection wins
  // if both texts occur.
  if (transcript.find(kRejectionText) != std::string_view::npos) {
    prediction.outcome = Outcome::ConfigRejected;
  } else if (transcript.find(kNoFilesText) != std::string_view::npos) {
    prediction.outcome = Outcome::NoFiles;
  } else {
    prediction.outcome = Outcome::Adjusted;
  }
  return prediction;
}

}  // namespace namemend
