// One whole check: the name map reviewed, the area reviewed, and the run
// predicted (the program's own run over a RecordingSystem), with every
// warning that needs them together and the exit status they give.
#ifndef NAMEMEND_CHECK_CHECK_RUN_H_
#define NAMEMEND_CHECK_CHECK_RUN_H_

#include <functional>
#include <string>
#include <vector>

#include "check/area_review.h"
#include "check/check_warning.h"
#include "check/map_review.h"
#include "check/prediction.h"
#include "check/recording_system.h"
#include "core/run_workers.h"
#include "doslayer/host_system.h"

namespace namemend {

// What the check is asked to look at: the system the run would meet, the
// words namemend would get, and the name NAMEMEND.CFG is read under.
struct CheckSetting {
  HostSystem* system = nullptr;
  std::vector<std::string> words;
  std::string configName;  // empty: NAMEMEND.CFG itself
  // Called for each file the run opens for writing, as it first reads it,
  // on the thread of the worker that reads it: calls can come at once.
  RecordingSystem::FieldRead fieldRead;
  // The workers of the predicted run: as namemend chooses them, unless told.
  unsigned workers = RunWorkers::kChosen;
  // Called where the run is predicted once more (the system's limits
  // stopped the first prediction): what fieldRead was given before is to
  // be forgotten.
  std::function<void()> restarted;
};

struct CheckRun {
  bool configRead = false;  // NAMEMEND.CFG could be opened and read
  std::string configName;   // the name the map was read under
  MapReview map;
  AreaReview area;
  Prediction prediction;
  std::string transcript;
  std::vector<FileChange> changes;  // by directory and name, in byte order
  // For each change, the line of the entry whose write stays (the last
  // entry whose match name is the name the run read); 0 for a change no
  // entry made (a file the run creates or empties).
  std::vector<int> changeLines;
  std::vector<Refusal> refusals;  // the opens and locks the run is refused
  // The CPUs the check may use (0 for unknown), which its own work is
  // shared out over, as the run's is.
  unsigned cpus = 0;
  // The map's warnings and those about its entries against the names the
  // run reads, in the order of their lines; then the area's; then the run's.
  std::vector<CheckWarning> warnings;
  // Memory ran out in the check once more when it was made again: what it
  // tells may not be what the run does.
  bool memoryRanOut = false;
};

// Runs the check. Nothing on the system is changed, and no lock is taken.
// The map is read and reviewed on a thread of its own beside the run
// (which reads the map again for itself), the area is reviewed from the
// run's own listing of it, and the run shares its files among workers: the
// system is called from all of them at once, as namemend's run calls it. Where
// the run met a want of descriptors or memory, or an allocation failed anywhere
// while it ran (MemoryWatch), the check is made again on one thread with
// nothing beside it, after setting.restarted; a std::bad_alloc that this second
// try raises is raised.
CheckRun RunCheck(const CheckSetting& setting);

// 2 when the run will not do its job, or when the system's limits kept the
// check from reading all that the run reads; 1 when there are warnings,
// else 0.
int ExitStatusOf(const CheckRun& run);

// The path of the first message file the run reaches whose name the system
// refuses (DOS error 3: too long, or no name it can take), which a save of
// the area's names would leave out; nullptr when there is none.
const std::string* RefusedName(const CheckRun& run);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_CHECK_RUN_H_
