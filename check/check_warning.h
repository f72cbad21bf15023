// One thing namemend-check warns about: a stable code, the message for the
// reader, and the line of NAMEMEND.CFG or the host path it concerns.
#ifndef NAMEMEND_CHECK_CHECK_WARNING_H_
#define NAMEMEND_CHECK_CHECK_WARNING_H_

#include <string>

namespace namemend {

struct CheckWarning {
  std::string code;
  std::string message;
  int line = 0;            // 0 when it concerns no line
  std::string path;        // empty when it concerns no file
  bool stops_run = false;  // the run will not do its job
};

}  // namespace namemend

#endif  // NAMEMEND_CHECK_CHECK_WARNING_H_
