// One whole check: the name map reviewed, the area reviewed, and the run
// predicted over a RecordingHost, with every warning that needs them
// together and the exit status they give.
#ifndef NAMEMEND_CHECK_CHECK_RUN_H_
#define NAMEMEND_CHECK_CHECK_RUN_H_

#include <functional>
#include <string>
#include <vector>

#include "check/area_review.h"
#include "check/check_warning.h"
#include "check/map_review.h"
#include "check/prediction.h"
#include "check/recording_host.h"
#include "doslayer/host.h"

namespace namemend {

struct CheckRun {
  bool config_read = false;  // NAMEMEND.CFG could be opened and read
  MapReview map;
  AreaReview area;
  Prediction prediction;
  std::string transcript;
  std::vector<RecordedWrite> writes;   // in the order the run makes them
  std::vector<CheckWarning> warnings;  // the map's, the area's, the run's
};

// How the check sees the host: the host the run would get, where its DOS
// names land, the area review, and the name NAMEMEND.CFG is read under.
struct CheckSetting {
  Host* host = nullptr;
  RecordingHost::PathOf path_of;
  std::function<AreaReview(std::string_view command_tail)> review_area;
  std::string config_name;  // empty: NAMEMEND.CFG itself
};

// Runs the check. Nothing the host holds is changed.
CheckRun RunCheck(const CheckSetting& setting);

// 2 when the run will not do its job, 1 when there are warnings, else 0.
int ExitStatusOf(const CheckRun& run);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_CHECK_RUN_H_
