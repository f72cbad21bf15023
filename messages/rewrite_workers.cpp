#include "messages/rewrite_workers.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <thread>

#include "core/fan_out.h"
#include "messages/name_field_rewrite.h"

namespace namemend {
namespace {

// Names a worker takes at a time, in scan order.
constexpr std::size_t kChunk = 32;
// More workers than this stop paying: past the machine's threads they only
// wait on each other (bench/run_bench.sh measures it; 15 paid on a machine
// of 15 threads, 20 did not).
constexpr unsigned kMostThatPay = 16;
// Below this many message files one worker is as quick as several (the
// threads' start eats what they save); from it on, a worker for every
// kFilesPerWorker files, and never fewer than kFewestWorkers (a second
// thread alone pays least). bench/workers_bench.sh measures the crossover.
constexpr std::size_t kLeastFilesToShare = 256;
constexpr std::size_t kFilesPerWorker = 64;
constexpr std::size_t kFewestWorkers = 3;
// What became of each name while workers ran: done; left for the run's
// own thread; or failed after a write, its failure kept to be raised when
// the run's own pass reaches that name.
constexpr unsigned char kDone = 0;
constexpr unsigned char kLeft = 1;
constexpr unsigned char kFailed = 2;
// Where a single-precision tally stops growing by 1.
constexpr std::uint64_t kExactTally = std::uint64_t{1} << 24;

// A rewrite that failed in a worker after a write: the index of the name
// and what it raised.
struct Failure {
  std::size_t at = 0;
  std::exception_ptr what;
};

// Rewrites directory + name while other workers run (fullPath is scratch
// room) and returns false iff the rewrite raised. The name is marked kLeft
// when ProcessMessage leaves it, or when it raised before any write (the
// run's own thread can then do it again); kFailed when it raised after a
// write, with the failure kept.
bool RewriteBesideOthers(RunContext& context, const NameMap& nameMap,
                         const std::string& directory,
                         const FoundEntryName& name, std::string& fullPath,
                         unsigned char& mark, Failure& failure) {
  const float before = context.adjustedCount;
  try {
    fullPath.assign(directory).append(name.data());
    if (ProcessMessage(context, nameMap, fullPath, Beside::Workers) ==
        MessageTaken::Left) {
      mark = kLeft;
    }
    return true;
  } catch (...) {
    if (context.adjustedCount == before) {
      mark = kLeft;
    } else {
      mark = kFailed;
      failure.what = std::current_exception();
    }
    return false;
  }
}

// Rewrites the files of the next free chunk of names, chunk after chunk,
// until none is left. With marks (other workers running), each name gets
// its mark; after a rewrite that raised, the rest of its chunk is marked
// kLeft and this worker stops. Without marks, a failure raises at once.
void RewriteChunks(RunContext& context, const NameMap& nameMap,
                   const std::string& directory,
                   const std::vector<FoundEntryName>& names,
                   std::atomic<std::size_t>& next,
                   std::vector<unsigned char>* marks = nullptr,
                   Failure* failure = nullptr) {
  std::string fullPath;
  while (true) {
    const std::size_t start = next.fetch_add(kChunk);
    if (start >= names.size()) return;
    const std::size_t end = std::min(names.size(), start + kChunk);
    for (std::size_t i = start; i < end; ++i) {
      if (marks == nullptr) {
        fullPath.assign(directory).append(names[i].data());
        ProcessMessage(context, nameMap, fullPath);
      } else if (!RewriteBesideOthers(context, nameMap, directory, names[i],
                                      fullPath, (*marks)[i], *failure)) {
        failure->at = i;
        std::fill(marks->begin() + static_cast<std::ptrdiff_t>(i + 1),
                  marks->begin() + static_cast<std::ptrdiff_t>(end), kLeft);
        return;
      }
    }
  }
}

// One worker on a thread of its own: a host of its own, then chunks until
// none is left. A worker whose host cannot be made takes nothing; so does
// one that FanOut calls on the run's own thread for want of a thread
// (runThread): a worker's host must be made on the worker's own thread,
// and what is left goes to the run's own pass after the workers.
void WorkOnOwnHost(RunContext& context, const NameMap& nameMap,
                   const std::string& directory,
                   const std::vector<FoundEntryName>& names,
                   std::atomic<std::size_t>& next,
                   std::vector<unsigned char>& marks, Failure& failure,
                   float& count, std::thread::id runThread) {
  if (std::this_thread::get_id() == runThread) return;
  std::unique_ptr<Host> host;
  std::unique_ptr<RunContext> own;
  try {
    host = context.workers.makeHost();
    if (!host) return;
    own = std::make_unique<RunContext>(*host);
  } catch (...) {
    return;  // its share goes to the workers that did start
  }
  RewriteChunks(*own, nameMap, directory, names, next, &marks, &failure);
  count = own->adjustedCount;
}

}  // namespace

unsigned WorkersFor(std::size_t files, unsigned hardware, unsigned most) {
  // Never more workers than chunks of names to take.
  const std::size_t chunks =
      std::max<std::size_t>(1, (files + kChunk - 1) / kChunk);
  if (most != RunWorkers::kChosen) {
    return static_cast<unsigned>(
        std::min<std::size_t>(std::max(most, 1U), chunks));
  }
  const unsigned cap = std::clamp(hardware, 1U, kMostThatPay);
  if (files < kLeastFilesToShare) return 1;
  const std::size_t paying = std::max(files / kFilesPerWorker, kFewestWorkers);
  return static_cast<unsigned>(
      std::min<std::size_t>(paying, static_cast<std::size_t>(cap)));
}

float TallyOf(std::span<const float> counts) {
  // Each count is a tally of its own, a whole number no larger than where
  // adding 1 stops changing it; added one after another, theirs is the sum
  // until that point, and stays there.
  std::uint64_t sum = 0;
  for (const float count : counts) sum += static_cast<std::uint64_t>(count);
  return static_cast<float>(std::min(sum, kExactTally));
}

void RewriteMessages(RunContext& context, const NameMap& nameMap,
                     const std::string& directory,
                     const std::vector<FoundEntryName>& names) {
  const unsigned workers =
      context.workers.makeHost
          ? WorkersFor(names.size(), context.workers.cpus, context.workers.most)
          : 1;
  std::atomic<std::size_t> next{0};
  std::vector<float> counts;
  std::vector<unsigned char> marks;
  std::vector<Failure> failures;
  if (workers > 1) {
    try {
      counts.assign(workers, 0.0F);
      failures.resize(workers);
      marks.assign(names.size(), kDone);
    } catch (const std::bad_alloc&) {
      counts.clear();  // no room to share the files out: one worker
    }
  }
  if (counts.empty()) {
    RewriteChunks(context, nameMap, directory, names, next);
    return;
  }
  // The run's own thread is worker 0, on the run's own host. A worker the
  // system starts no thread for leaves its share to those that did.
  const float already = context.adjustedCount;
  const std::thread::id runThread = std::this_thread::get_id();
  FanOut(
      workers,
      [&](std::size_t worker) {
        if (worker == 0) {
          RewriteChunks(context, nameMap, directory, names, next, &marks,
                        &failures[0]);
        } else {
          WorkOnOwnHost(context, nameMap, directory, names, next, marks,
                        failures[worker], counts[worker], runThread);
        }
      },
      context.workers.startThread);
  counts[0] = context.adjustedCount - already;
  context.adjustedCount = already;
  context.adjustedCount += TallyOf(counts);
  // What the workers left, in scan order, as one worker takes it: files
  // that share their identity with others, and files a worker could not
  // open or could not finish. Whatever fails here fails the run, as it
  // would with one worker, and so does a failure a worker met after a
  // write, at its name.
  const std::size_t taken = std::min(next.load(), names.size());
  std::string fullPath;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i < taken && marks[i] == kDone) continue;
    if (i < taken && marks[i] == kFailed) {
      for (const Failure& failure : failures) {
        if (failure.what && failure.at == i) {
          std::rethrow_exception(failure.what);
        }
      }
    }
    fullPath.assign(directory).append(names[i].data());
    ProcessMessage(context, nameMap, fullPath);
  }
}

}  // namespace namemend
