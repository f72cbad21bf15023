// The rewrite of a run's message files, shared out among workers: the files
// the scan found before anything stopped it, in scan order, each rewritten
// by the name-field rewrite through a worker's own host. The tally, every
// file's bytes and the transcript are those of one file after another; only
// the order in which files are written differs, which a run cut short from
// outside (a kill) can show. What could make the order matter is left to
// the run's own thread, which takes it in scan order once the workers are
// done: a file under more than one name, a file a worker could not open for
// want of descriptors or memory, and a file whose rewrite failed in a worker
// (where it failed after a write, the run fails at its name, as one worker
// fails there). A worker whose thread or host cannot be made takes nothing.
//
// Threads: each worker has its own host, run context and buffers; they
// share the name map (only read), the run's system (whose calls must be
// safe from several threads), the run host's search (only read, and
// never changed while they work), the next chunk to take (atomic) and one
// mark for each name (each written only by the worker that took the name,
// and read after every worker has ended).
#ifndef NAMEMEND_MESSAGES_REWRITE_WORKERS_H_
#define NAMEMEND_MESSAGES_REWRITE_WORKERS_H_

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "core/run_context.h"
#include "namemap/name_map.h"

namespace namemend {

// The name of a found entry, at most 12 bytes, NUL-filled: a list of the
// files of a full area takes about 400 KiB.
using FoundEntryName = std::array<char, 13>;

// How many workers an area of files message files gets: most of them, but
// never more than there are chunks of files to share out; or, for
// RunWorkers::kChosen, as many as pay where the run may use hardware CPUs
// (0 for unknown), never more than those, and one where threads would cost
// more than they give.
unsigned WorkersFor(std::size_t files, unsigned hardware, unsigned most);

// The tally of a run whose workers tallied these counts each: what adding
// 1 for every write, one after another, gives in single precision (exact
// up to 16,777,216, where it stays).
float TallyOf(std::span<const float> counts);

// Rewrites directory + name for every name, as ProcessMessage does, and
// adds the writes to context.adjustedCount.
void RewriteMessages(RunContext& context, const NameMap& nameMap,
                     const std::string& directory,
                     const std::vector<FoundEntryName>& names);

}  // namespace namemend

#endif  // NAMEMEND_MESSAGES_REWRITE_WORKERS_H_
