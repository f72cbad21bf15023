// How a DOS name reads on a POSIX file system: both "\" and "/" separate
// components, the one drive C: is the host's root, and letters are found
// without regard to case where no entry has the exact spelling.
#ifndef NAMEMEND_HOST_POSIX_POSIX_PATH_RESOLVER_H_
#define NAMEMEND_HOST_POSIX_POSIX_PATH_RESOLVER_H_

#include <dirent.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "doslayer/dos_path.h"

namespace namemend {

// Sets hostPath to the host path that spells the DOS path exactly as
// written: a drive "C:" or "c:" means the root, any other drive gives 3,
// a path that starts with a separator starts at the root, components are
// joined by "/", and an empty relative path reads as ".". "." and ".." stay
// as they are. Returns 0 or 3.
std::uint16_t HostPathOf(const DosPath& path, std::string& hostPath);

// HostPathOf(ParseDosPath(dosName)). hostPath is never longer than dosName,
// or than 1 byte where dosName is shorter.
std::uint16_t ExactHostPath(std::string_view dosName, std::string& hostPath);

// Rewrites hostPath, as ExactHostPath gives it, component by component
// from the first: a component that an entry of its directory has exactly
// stays; otherwise it becomes the lowest in byte order of the entries equal
// to it with ASCII letters compared without regard to case. Returns 0 when
// every component names an entry, 2 when all but the last do (the last then
// keeps its spelling, so that it can be created as written), 3 when a
// directory component names nothing or is not a directory, or the DOS code
// of the host error that stopped the lookup. The length of hostPath never
// changes.
std::uint16_t ResolveIgnoringCase(std::string& hostPath);

// A directory stream at the start of the open directory, over a descriptor
// of its own (closedir leaves directory open); null, with error set, when
// there is none.
DIR* OpenListing(int directory, std::uint16_t& error);

// Rewrites name, an entry of the open directory, into the spelling of the
// entry equal to it without regard to ASCII case that is lowest in byte
// order. Returns 0 when there is one, 2 when none, else the DOS code of the
// host error. The directory's descriptor is left as it was.
std::uint16_t FindIgnoringCaseIn(int directory, std::string& name);

}  // namespace namemend

#endif  // NAMEMEND_HOST_POSIX_POSIX_PATH_RESOLVER_H_
