// The message directory scan: the scan directory from the command tail,
// the header, and a search for message files that hands every file whose
// base name reads as a message number above 0 to the name-field rewrite.
#ifndef NAMEMEND_MESSAGES_MESSAGE_SCAN_H_
#define NAMEMEND_MESSAGES_MESSAGE_SCAN_H_

#include <string>
#include <string_view>

#include "core/run_context.h"
#include "namemap/name_map.h"

namespace namemend {

// The pattern the scan searches the scan directory for: every file whose
// extension is MSG.
inline constexpr std::string_view kMessagePattern = "*.MSG";

// The header line: kScanningText, the scan directory, then kScanningTail.
inline constexpr std::string_view kScanningText = "Scanning ";
inline constexpr std::string_view kScanningTail = " ...";

// The notice when the search finds no file at all, after BEL in a print
// zone of its own.
inline constexpr std::string_view kNoFilesText = "** No Files **";

// The scan directory of a command tail: leading blanks skipped, cut at the
// first CR or NUL, a to z in capitals, a backslash appended unless it ends
// in one. Raises RunFailure when that leaves nothing.
std::string ScanDirectoryOf(std::string_view commandTail);

// True when the scan hands the found file name to the rewrite: its base
// name reads as a message number above 0. Raises RunFailure for a base
// name that cannot be read as one, which stops the scan.
bool ScanHandsToRewrite(std::string_view foundName);

// Prints the header, walks the scan directory and closes with an empty line
// or the No Files notice. Raises RunFailure for an empty scan directory and
// for a base name whose message number cannot be read.
void ScanMessages(RunContext& context, const NameMap& nameMap);

}  // namespace namemend

#endif  // NAMEMEND_MESSAGES_MESSAGE_SCAN_H_
