// The message area as the scan will meet it, looked at directly on the host
// file system: the directory a DOS name lands on, and the entries in it
// that a user should hear about before a run (links and other files the
// scan passes over, names the scan cannot see, a base name that stops the
// run). Files the run opens but cannot write are told by the run itself.
#ifndef NAMEMEND_CHECK_AREA_REVIEW_H_
#define NAMEMEND_CHECK_AREA_REVIEW_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/check_warning.h"
#include "check/dos_path_resolver.h"

namespace namemend {

struct AreaReview {
  std::string dos_directory;   // as the run spells it: capitals, "\" at end
  std::string host_directory;  // empty when there is none
  bool readable = false;       // the directory exists and can be listed
  // The message files the scan will hand to the rewrite, in scan order, as
  // host paths; up to a stopping name, and past it.
  std::vector<std::string> message_files;
  std::optional<std::string> stopping_name;  // the first such base name
  std::vector<CheckWarning> warnings;
};

// Reviews the area that the command tail names.
AreaReview ReviewArea(std::string_view command_tail, DosPathResolver& resolver);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_AREA_REVIEW_H_
