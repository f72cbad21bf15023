#include "messages/rewrite_workers.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>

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
// Where a single-precision tally stops growing by 1.
constexpr std::uint64_t kExactTally = std::uint64_t{1} << 24;

// The files of names from the next free chunk on, until none is left.
void TakeChunks(RunContext& context, const NameMap& nameMap,
                const std::string& directory,
                const std::vector<FoundEntryName>& names,
                std::atomic<std::size_t>& next) {
  std::string fullPath;
  while (true) {
    const std::size_t start = next.fetch_add(kChunk);
    if (start >= names.size()) return;
    const std::size_t end = std::min(names.size(), start + kChunk);
    for (std::size_t i = start; i < end; ++i) {
      fullPath.assign(directory).append(names[i].data());
      ProcessMessage(context, nameMap, fullPath);
    }
  }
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
  if (workers <= 1) {
    TakeChunks(context, nameMap, directory, names, next);
    return;
  }
  // The run's own thread is one of the workers, on the run's own host.
  std::vector<float> counts(workers, 0.0F);
  std::vector<std::exception_ptr> failures(workers);
  {
    std::vector<std::jthread> threads;
    threads.reserve(workers - 1);
    for (unsigned w = 1; w < workers; ++w) {
      threads.emplace_back([&, w] {
        try {
          const std::unique_ptr<Host> host = context.workers.makeHost();
          RunContext own(*host);
          TakeChunks(own, nameMap, directory, names, next);
          counts[w] = own.adjustedCount;
        } catch (...) {
          failures[w] = std::current_exception();
          next = names.size();  // the others stop at their next chunk
        }
      });
    }
    try {
      TakeChunks(context, nameMap, directory, names, next);
    } catch (...) {
      failures[0] = std::current_exception();
      next = names.size();
    }
  }
  counts[0] = context.adjustedCount;
  context.adjustedCount = TallyOf(counts);
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace namemend
