// How a DOS name reads on a POSIX file system: both "\" and "/" separate
// components, the one drive C: is the host's root, and letters are found
// without regard to case where no entry has the exact spelling.
#ifndef NAMEMEND_DOSLAYER_POSIX_PATH_RESOLVER_H_
#define NAMEMEND_DOSLAYER_POSIX_PATH_RESOLVER_H_

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace namemend {

// Writes into host_path the host path that spells the DOS name exactly as
// written: a leading "C:" or "c:" is dropped and the rest read from the
// root, a name that starts with a separator starts at the root, separators
// become "/", empty components are left out, and an empty relative name
// reads as ".". "." and ".." stay as they are. Returns 0, or 3 for a drive
// other than C:. host_path is never longer than the name, or than 1 byte.
std::uint16_t ExactHostPath(std::string_view dos_name, std::string& host_path);

// Finds the host entries that a DOS name means where its spelling differs
// from theirs in letter case, and remembers the last directory it had to
// resolve so, so that opening many files of one directory costs one
// status call for each directory searched instead of a search.
class PosixPathResolver {
 public:
  // A directory's resolution is remembered only when every directory that
  // was searched for it had not changed for the settle time before, so
  // that any later change shows as a new change time even on file systems
  // that keep times to 2 seconds.
  explicit PosixPathResolver(
      std::chrono::nanoseconds settle = std::chrono::seconds(3))
      : settle_(settle) {}
  PosixPathResolver(const PosixPathResolver&) = delete;
  PosixPathResolver& operator=(const PosixPathResolver&) = delete;
  ~PosixPathResolver();

  // Rewrites host_path, as ExactHostPath gives it, component by component
  // from the first: a component that an entry of its directory has exactly
  // stays; otherwise it becomes the lowest in byte order of the entries
  // equal to it with ASCII letters compared without regard to case.
  // Returns 0 when every component names an entry, 2 when all but the last
  // do (the last then keeps its spelling, so that it can be created as
  // written), 3 when a directory component names nothing or is not a
  // directory, or the DOS code of the host error that stopped the lookup.
  // The length of host_path never changes.
  std::uint16_t ResolveIgnoringCase(std::string& host_path);

  // When host_path's directory part (all but its last component) is the
  // one last remembered and none of the directories searched for it has
  // changed since, rewrites that part as it was resolved and returns true;
  // the directory part then reads as ResolveIgnoringCase would make it.
  // Otherwise returns false and leaves host_path as it was.
  bool ApplyRemembered(std::string& host_path);

 private:
  // A directory that was searched, as it was before the search, and a
  // descriptor held on it. A directory that is the entry chosen by the
  // search before it is checked through its descriptor (that search's
  // directory, unchanged, still holds it); any other by its path.
  struct Searched {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};
    int fd = -1;
    bool by_path = true;
  };

  // The most directories one remembered resolution holds descriptors on.
  static constexpr std::size_t kMaxSearched = 16;

  // The name in directory equal to component without regard to ASCII case
  // and lowest in byte order, copied over component's bytes. Returns 0
  // when one was found, 2 when none, 3 when directory is not one, else the
  // DOS code of the host error. When remember is set, adds the directory
  // to searched_ if it had settled and did not change during the search.
  std::uint16_t FindIgnoringCase(const char* directory, char* component,
                                 std::size_t length, bool remember,
                                 bool by_path);
  // True when the directory is as it was when it was searched.
  static bool Unchanged(const Searched& searched);
  static void Release(std::vector<Searched>& searched);

  std::chrono::nanoseconds settle_;
  std::string remembered_exact_;     // the directory part as written
  std::string remembered_resolved_;  // the same, resolved
  std::vector<Searched> remembered_searched_;
  std::vector<Searched> searched_;  // of the resolution under way
  bool searches_settled_ = true;
};

}  // namespace namemend

#endif  // NAMEMEND_DOSLAYER_POSIX_PATH_RESOLVER_H_
