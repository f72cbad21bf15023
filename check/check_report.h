// The two forms of a check's report: plain text for a reader, and one JSON
// object for a program. Both are written piece by piece to a sink, so that
// a report of many changes is never held whole.
#ifndef NAMEMEND_CHECK_CHECK_REPORT_H_
#define NAMEMEND_CHECK_CHECK_REPORT_H_

#include <functional>
#include <string>
#include <string_view>

#include "check/check_run.h"

namespace namemend {

using TextSink = std::function<void(std::string_view text)>;

// The lines the transcript ends with after the scan (the notice, the
// rejection, the tally or the trouble ending), BEL and CR left out.
std::string TranscriptEnding(const std::string& transcript);

void WriteTextReport(const CheckRun& run, const TextSink& sink);
void WriteJsonReport(const CheckRun& run, const TextSink& sink);

// The same, whole, as one string.
std::string TextReport(const CheckRun& run);
std::string JsonReport(const CheckRun& run);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_CHECK_REPORT_H_
