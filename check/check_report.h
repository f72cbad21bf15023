// The two forms of a check's report: plain text for a reader, and one JSON
// object for a program. Both are written piece by piece to a sink, so that
// a report of many changes is never held whole. In the plain report every
// byte that came from outside is shown as check/shown_text.h says, with the
// marks the output takes; the JSON object carries such bytes as data
// (strings, and hex beside a string of no UTF-8), with its format number
// first.
#ifndef NAMEMEND_CHECK_CHECK_REPORT_H_
#define NAMEMEND_CHECK_CHECK_REPORT_H_

#include <functional>
#include <string>
#include <string_view>

#include "check/check_run.h"
#include "check/shown_text.h"

namespace namemend {

using TextSink = std::function<void(std::string_view text)>;

// The lines the transcript ends with after the scan (the notice, the
// rejection, the tally or the trouble ending), BEL and CR left out.
std::string TranscriptEnding(const std::string& transcript);

// The number of the JSON object's format, its first key ("format"). It
// grows when a key changes its meaning or goes; added keys keep it.
inline constexpr int kJsonFormat = 1;

void WriteTextReport(const CheckRun& run, Marks marks, const TextSink& sink);
void WriteJsonReport(const CheckRun& run, const TextSink& sink);

// The same, whole, as one string.
std::string TextReport(const CheckRun& run, Marks marks = Marks::Utf8);
std::string JsonReport(const CheckRun& run);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_CHECK_REPORT_H_
