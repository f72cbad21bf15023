// The rewrite of a run's message files, shared out among workers. The
// files are those the scan found before anything stopped it; each is
// rewritten by the name-field rewrite through a worker's own host. The
// tally, every file's bytes and the transcript are those of a run that
// takes one file after another; only the order of the writes differs,
// which a run killed midway can show.
//
// Whatever could make that order matter is left to the run's own thread,
// which takes it in scan order once the workers are done: a file under
// more than one name, a file a worker could not open for want of
// descriptors or memory, and a file whose rewrite failed in a worker.
// Where that failure came after a write, the run fails at that name, as a
// single worker would. A worker whose thread or host cannot be made takes
// nothing.
//
// Threads: each worker has its own host, run context and buffers. They
// share the name map (only read), the run's system (whose calls must be
// safe from several threads; see doslayer/host_system.h), the run host's
// search (only read, and unchanged while they work), the index of the next
// chunk (atomic), and one mark per name (written only by the worker that
// took the name, and read after every worker has ended).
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

// How many workers rewrite an area of `files` message files. With `most`
// set, that many, but never more than there are chunks of files to share.
// With RunWorkers::kChosen, as many as pay on `hardware` usable CPUs (0:
// unknown), never more than those, and one where threads would cost more
// than they save.
unsigned WorkersFor(std::size_t files, unsigned hardware, unsigned most);

// The tally of a run whose workers counted these writes each: what adding
// 1 per write, one after another, gives in single precision (exact up to
// 16,777,216, where it stops growing).
float TallyOf(std::span<const float> counts);

// Rewrites directory + name for every name, as ProcessMessage does, and
// adds the writes made to context.adjustedCount.
void RewriteMessages(RunContext& context, const NameMap& nameMap,
                     const std::string& directory,
                     const std::vector<FoundEntryName>& names);

}  // namespace namemend

#endif  // NAMEMEND_MESSAGES_REWRITE_WORKERS_H_
