// The two forms of a check's report: plain text for a reader, and one JSON
// object for a program.
#ifndef NAMEMEND_CHECK_CHECK_REPORT_H_
#define NAMEMEND_CHECK_CHECK_REPORT_H_

#include <string>

#include "check/check_run.h"

namespace namemend {

// The part of the name field that one recorded write covers, before and
// after it: for a write at the start, the 36 bytes of the field (fewer
// before when the file was shorter).
struct FieldChange {
  std::string before;
  std::string after;
};
FieldChange FieldChangeOf(const RecordedWrite& write);

// The lines the transcript ends with after the scan (the notice, the
// rejection, the tally or the trouble ending), BEL and CR left out.
std::string TranscriptEnding(const std::string& transcript);

std::string TextReport(const CheckRun& run);
std::string JsonReport(const CheckRun& run);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_CHECK_REPORT_H_
