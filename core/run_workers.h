// How a run may share its message files out among workers: the most that
// may work at once, how each gets a host of its own, and how their
// threads are started.
#ifndef NAMEMEND_CORE_RUN_WORKERS_H_
#define NAMEMEND_CORE_RUN_WORKERS_H_

#include <functional>
#include <memory>

#include "core/fan_out.h"
#include "doslayer/host.h"

namespace namemend {

struct RunWorkers {
  // The program's own choice, by the area's size and the machine.
  static constexpr unsigned kChosen = 0;

  // This many workers rewrite message files at once, where there are files
  // enough to share among them (kChosen: as many as pay); 1 keeps every
  // file on the run's own host, in order.
  unsigned most = 1;
  // The CPUs the run may use, which bound the program's own choice (0: not
  // known, which chooses one worker).
  unsigned cpus = 0;
  // Makes the host of one more worker, called on the worker's own thread:
  // its own handles and file positions over the run's system, opening each
  // name in the directory where the run's search listed it. Without it,
  // every file is done on the run's own host.
  std::function<std::unique_ptr<Host>()> makeHost;
  // Starts a worker's thread (tests make it fail); empty: a std::jthread.
  ThreadStart startThread;
};

}  // namespace namemend

#endif  // NAMEMEND_CORE_RUN_WORKERS_H_
