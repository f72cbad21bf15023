// The run driver: one run of the program from start-up to its end, over a
// Host. It loads the name map, scans the directory the command tail names,
// prints the tally and ends.
#ifndef NAMEMEND_APP_RUN_H_
#define NAMEMEND_APP_RUN_H_

#include "doslayer/host.h"

namespace namemend {

// Performs one run and gives the exit code, which is always 0.
int Run(Host& host);

}  // namespace namemend

#endif  // NAMEMEND_APP_RUN_H_
