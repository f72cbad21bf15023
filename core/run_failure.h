// The failure signal of a run's guarded steps: thrown where loading the
// name map or walking the directory fails, it leaves every step at once,
// and the run driver catches it and takes the trouble ending.
#ifndef NAMEMEND_CORE_RUN_FAILURE_H_
#define NAMEMEND_CORE_RUN_FAILURE_H_

#include <exception>

namespace namemend {

class RunFailure : public std::exception {
 public:
  const char* what() const noexcept override { return "run failure"; }
};

}  // namespace namemend

#endif  // NAMEMEND_CORE_RUN_FAILURE_H_
