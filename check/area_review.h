// The message area as the scan will meet it, asked of the host's system
// with the host's own rules: the directory a DOS name lands on, and the
// entries in it that a user should hear about before a run (links and
// other entries the scan passes over, names the scan cannot see, a base
// name that stops the run, names on the path that differ only in letter
// case). Files the run opens but cannot write are told by the run itself.
#ifndef NAMEMEND_CHECK_AREA_REVIEW_H_
#define NAMEMEND_CHECK_AREA_REVIEW_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/check_warning.h"
#include "doslayer/host_system.h"

namespace namemend {

struct AreaReview {
  std::string dosDirectory;   // as the run spells it: capitals, "\" at end
  std::string hostDirectory;  // the host's spelling, ending in a separator
  bool readable = false;      // the directory exists and can be listed
  std::uint16_t error = 0;    // the DOS code that stopped the listing
  // The names of the message files the scan hands to the rewrite, in scan
  // order, up to a stopping name and past it.
  std::vector<std::string> messageFiles;
  std::optional<std::string> stoppingName;  // the first such base name
  std::size_t beforeStopping = 0;  // message files the scan reaches first
  std::vector<CheckWarning> warnings;
};

// Reviews the area that the command tail names, on the system.
AreaReview ReviewArea(HostSystem& system, std::string_view command_tail);

// How many message files the scan hands to the rewrite: those before a
// name that stops it.
std::size_t FilesHandedToRewrite(const AreaReview& area);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_AREA_REVIEW_H_
