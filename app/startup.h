// Start-up: what must hold before a run begins. The DOS version is tested,
// the console mode chosen and extended break checking saved and switched
// off for the run.
#ifndef NAMEMEND_APP_STARTUP_H_
#define NAMEMEND_APP_STARTUP_H_

#include "core/run_context.h"

namespace namemend {

struct StartUpResult {
  bool proceed = false;         // false: the program ends at once, exit code 0
  bool savedBreakFlag = false;  // the break flag as it was, when proceeding
};

// Below DOS 2: prints nothing and does not proceed. Below 2.10: writes CR
// LF, "Requires DOS 2.10 or later" and CR LF by direct console output and
// does not proceed; the break flag is left alone. Otherwise chooses the
// console mode, saves the break flag, switches it off and proceeds.
StartUpResult StartUp(RunContext& context);

}  // namespace namemend

#endif  // NAMEMEND_APP_STARTUP_H_
