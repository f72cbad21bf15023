// The run driver: one run of the program from start-up to its end, over a
// Host. It loads the name map, scans the directory the command tail names,
// prints the tally and ends.
#ifndef NAMEMEND_APP_RUN_H_
#define NAMEMEND_APP_RUN_H_

#include <string_view>

#include "core/run_workers.h"
#include "doslayer/host.h"

namespace namemend {

class PortableHost;

// The trouble ending's text, on the line after one that holds BEL alone.
// A run that fails while it loads the map or scans the area ends with it,
// and prints no tally.
inline constexpr std::string_view kTroubleText = "Trouble with NAMEMEND.CFG";

// The tally's words, after the count and its blank: " 3 messages adjusted".
inline constexpr std::string_view kTallyText = "messages adjusted";

// Performs one run and gives the exit code, which is always 0. Every file
// is done on host, one after another.
int Run(Host& host);

// The same, with the message files shared among as many workers as
// workers allows; the transcript, the tally and every file's bytes come
// out the same.
int Run(Host& host, const RunWorkers& workers);

// The workers for a run over host's own system: at most `most` of them, or
// with RunWorkers::kChosen as many as the program chooses within the CPUs
// that system lets the process use.
RunWorkers WorkersOf(PortableHost& host, unsigned most);

}  // namespace namemend

#endif  // NAMEMEND_APP_RUN_H_
