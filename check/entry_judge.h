// What the check tells of the map's entries against the names the run
// compared: entries that match nothing (a run of them in a row as one
// note), entries that look reversed, entries applied already or reversed
// (the area cannot tell which), and names that would match but for blanks
// or letter case. Entries whose lines merged are left out, since their
// match names are no names.
//
// Threads: a large map's entries are judged on several threads at once,
// each over a part of them, which only read names; the caller's thread
// gathers what they find and alone writes to names.
#ifndef NAMEMEND_CHECK_ENTRY_JUDGE_H_
#define NAMEMEND_CHECK_ENTRY_JUDGE_H_

#include <vector>

#include "check/area_names.h"
#include "check/check_warning.h"
#include "check/map_review.h"

namespace namemend {

// The warnings in the order of their lines, those of no line last. Gives
// each name an entry matches the line of the last such entry. The entries
// are shared out over no more threads than cpus (0 for unknown: one).
std::vector<CheckWarning> JudgeEntries(const MapReview& map, AreaNames& names,
                                       unsigned cpus);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_ENTRY_JUDGE_H_
