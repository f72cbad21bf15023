// The failure signal of the guarded steps of a run: raised where an
// operation of loading the name map or walking the directory fails, it
// leaves every step at once and reaches the run driver, which then takes
// the trouble ending.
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
